#pragma once

#include "FileStream.h"
#include "FrameRing.h"
#include "LoopRange.h"
#include "LoopStart.h"
#include "SndfileReader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <atomic>
#include <memory>

/**
    One open file at one device rate, as the FilePlayer plays it: what is
    known of the file (fixed once built), the queue of audio ready for the
    device, the loop's start ready in advance, and the reading thread that
    fills both.

    The audio thread (the consumer) asks for audio through `Demand`: a new
    generation that starts at a position, optionally skipping the frames it
    already has from the loop's start. The reading thread (the producer)
    follows the newest demand, fills the ring (a second and a half ahead of
    the device), and keeps the loop's start ready for the loop's current
    version (see LoopStart).
*/
class PlayerSource
{
public:
    PlayerSource(std::unique_ptr<SndfileReader> reader, const juce::File& file, juce::int64 lengthInSamples,
                 juce::String warning, double deviceRate, int deviceBlock, const LoopRange& loop);
    ~PlayerSource();

    const juce::File file;
    const double fileRate;
    const int fileChannels; // of which the first two are played
    const juce::int64 lengthInSamples;
    const double lengthSeconds;
    const juce::String warning;
    const double deviceRate;

    // Consumer to producer: the newest demand. Position and skip are written before the generation.
    void Demand(std::uint32_t generation, double seconds, int skipFrames);

    FrameRing ring;
    LoopStart loopStart;

    /** The producer's work: follow the demand, keep the loop's start ready, fill the ring. True if it did any. */
    bool Service();

    /** The demand a new source starts with: its reading begins before the audio thread takes it. */
    double initialSeconds = 0.0;

    void StartThread();
    bool Resamples() const { return main.Resamples(); }
    /** The file as it was opened. */
    const FileIdentity& Opened() const { return reader->Opened(); }
    /** Whether the file was written over in place while it was read: the producer stopped at once, and
        what it read since the change was dropped rather than played (it may mix the old and the new). */
    bool ChangedOnDisk() const { return changedOnDisk.load(std::memory_order_acquire); }

private:
    class ReadingThread;

    /** Whether what was just read can be trusted; stops the producer for good when it cannot. */
    bool StillTheFileOpened();

    std::unique_ptr<SndfileReader> reader;
    const LoopRange& loop;
    std::atomic<bool> changedOnDisk{false};
    std::atomic<std::uint32_t> demandGeneration{0};
    std::atomic<double> demandSeconds{0.0};
    std::atomic<int> demandSkip{0};

    // Producer only.
    FileStream main, loopStartStream;
    std::uint32_t producing = 0;
    bool mainEnded = false;
    std::unique_ptr<ReadingThread> thread;
};
