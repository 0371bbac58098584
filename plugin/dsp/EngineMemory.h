#pragma once

#include "BlockPhaseTable.h"
#include "StreamStretcher.h"

#include <juce_audio_basics/juce_audio_basics.h>

/**
    The slowed playback's memory for blocks of up to `capacity` samples per
    channel: the two capture buffers, each stream's stretched blocks and chunk
    stamps, and the gain table. Made in one piece off the audio thread and
    written once, so that the system maps it then: the first write to fresh
    memory faults page by page, which would stall the audio thread.

    About 160 bytes per sample of capacity: two stereo capture buffers (16),
    two stereo stretched blocks per stream with room for four times the block
    (128), the gain table (16), and one 8-byte stamp per 64 samples per stream.
*/
struct EngineMemory
{
    /** Throws std::bad_alloc. */
    explicit EngineMemory(int capacity);

    int capacity = 0;
    juce::AudioBuffer<float> captureA, captureB;
    StreamStretcher::Storage streamA, streamB;
    BlockPhaseTable::Storage phases;
};
