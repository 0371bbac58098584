#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

/** Pictures of audio: time left to right, frequency (linear, 0 to Nyquist) bottom to top. */
struct Spectrogram
{
    static juce::Image Render(const juce::AudioBuffer<float>& audio, double sampleRate, int width, int height);

    /** Two spectrograms side by side, each with its title and a kHz scale. */
    static juce::Image SideBySide(const juce::Image& left, const juce::String& leftTitle, const juce::Image& right,
                                  const juce::String& rightTitle, double sampleRate);
};
