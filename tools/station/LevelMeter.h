#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

/**
    Peak and RMS of the audio since the last reading, for a level meter. The
    audio thread measures each block and hands the block's sums over through a
    lock-free queue; the message thread takes them all at its reading, so no
    block is lost or counted twice. If the reader falls behind, blocks are
    summed on the audio thread until there is room again.
*/
class LevelMeter
{
public:
    /** Levels below this are shown as silence ("-inf"). */
    static constexpr float floorDecibels = -100.0f;

    /** Audio thread. */
    void Measure(const float* const* channels, int numChannels, int numSamples);

    struct Reading
    {
        float peak = 0.0f, rms = 0.0f;
        juce::int64 samples = 0; // how many the reading covers, over all channels
    };
    /** Message thread: the levels since the last reading. */
    Reading Take();

    /** A level in dBFS; the floor for silence and anything below it. */
    static float Decibels(float level) { return juce::Decibels::gainToDecibels(level, floorDecibels); }
    /** "-12.5", or "-inf" at the floor. */
    static juce::String Text(float level);

private:
    struct Sums
    {
        float peak = 0.0f;
        double squares = 0.0;
        juce::int64 count = 0;
    };

    juce::AbstractFifo fifo{64};
    std::array<Sums, 64> queue{};
    Sums unsent; // audio thread only: blocks not yet queued
};
