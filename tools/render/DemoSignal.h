#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The built-in demo: a steady tone, a rising band of high-frequency content and a few clicks. */
struct DemoSignal
{
    static juce::AudioBuffer<float> Make(double sampleRate, double seconds);

    static constexpr double toneFrequency = 3000.0;
};
