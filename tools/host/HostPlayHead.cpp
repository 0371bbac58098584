/*
 * Holds a transport position that the host program moves by hand: getPosition hands it out, and
 * Advance moves it on by a block's length.
 */
#include "HostPlayHead.h"

namespace lumivex
{

HostPlayHead::HostPlayHead() { Reset(); }

void HostPlayHead::Reset()
{
    info = {};
    hasPosition = true;
    info.setBpm(120.0);
    info.setTimeSignature(juce::AudioPlayHead::TimeSignature{4, 4});
    info.setPpqPosition(0.0);
    info.setTimeInSamples(0);
    info.setTimeInSeconds(0.0);
    info.setIsPlaying(true);
}

juce::Optional<juce::AudioPlayHead::PositionInfo> HostPlayHead::getPosition() const
{
    // Without a position `info` is kept, and Advance still moves it.
    if (!hasPosition)
        return {};
    return info;
}

void HostPlayHead::Advance(int numSamples, double sampleRate)
{
    if (!info.getIsPlaying() && !info.getIsRecording())
        return;
    const double bpm = info.getBpm().orFallback(120.0);
    // At 120 quarter notes per minute, 24000 samples at 48000 Hz add 0.5 * 120 / 60 = 1 quarter
    // note. Adding step by step lets a tempo change affect only what follows.
    info.setPpqPosition(info.getPpqPosition().orFallback(0.0) + numSamples / sampleRate * bpm / 60.0);
    const auto samples = info.getTimeInSamples().orFallback(0) + numSamples;
    info.setTimeInSamples(samples);
    info.setTimeInSeconds((double) samples / sampleRate);
}

} // namespace lumivex
