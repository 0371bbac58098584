#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/**
    Musical time for the Standalone program, which runs without a host and so
    without a play head: 120 quarter notes per minute, 4/4, playing, with the
    position advancing with the audio processed.
*/
class FreeRunningClock : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(bpm);
        info.setTimeSignature(TimeSignature{4, 4});
        info.setPpqPosition(ppq);
        info.setIsPlaying(true);
        return info;
    }

    void Reset() { ppq = 0.0; }

    void Advance(int numSamples, double sampleRate)
    {
        if (sampleRate > 0.0)
            ppq += (double) numSamples / sampleRate * (bpm / 60.0);
    }

private:
    static constexpr double bpm = 120.0;
    double ppq = 0.0;
};
