#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <vector>

/** Pictures of audio: time left to right, frequency (linear, 0 to Nyquist) bottom to top. */
struct Spectrogram
{
    /**
        The picture of audio that streams by a block at a time: one frame per pixel column is kept and
        nothing else, so its memory is set by the picture's width, never by the length of the audio.
    */
    class Frames
    {
    public:
        Frames(juce::int64 length, int width);

        /** A block of the audio (any number of channels, mixed to one), `start` samples into it. */
        void Add(const juce::AudioBuffer<float>& block, juce::int64 start);
        juce::Image Render(int height);

    private:
        juce::int64 length;
        int width;
        std::vector<float> frames; // width frames, each a window centred on its column
        int firstOpen = 0;         // frames before it lie wholly behind the blocks added so far

        juce::int64 Centre(int x) const;
    };

    /** Two spectrograms side by side, each with its title and a kHz scale. */
    static juce::Image SideBySide(const juce::Image& left, const juce::String& leftTitle, const juce::Image& right,
                                  const juce::String& rightTitle, double sampleRate);
};
