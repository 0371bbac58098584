#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace lumivex
{
/** A play head whose tempo, time signature, position and transport a host program sets. */
class HostPlayHead : public juce::AudioPlayHead
{
public:
    HostPlayHead();

    /** Back to 120 quarter notes per minute, 4/4, position 0, playing. */
    void Reset();

    juce::Optional<PositionInfo> getPosition() const override;

    /** Moves the position on by a number of samples at the current tempo, as a playing transport does. */
    void Advance(int numSamples, double sampleRate);

    PositionInfo info;
    bool hasPosition = true;
};

} // namespace lumivex
