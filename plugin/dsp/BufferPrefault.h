#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/**
    Writes zeros over the whole of a buffer, so that the operating system maps
    its memory now. A large allocation is mapped page by page on first write;
    memory reserved for the audio thread and first written there would stall
    it for milliseconds (thousands of page faults when a longer block is first
    used).
*/
inline void PrefaultBuffer(juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        juce::FloatVectorOperations::clear(buffer.getWritePointer(c), buffer.getNumSamples());
}
