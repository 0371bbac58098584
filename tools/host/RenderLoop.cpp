#include "RenderLoop.h"

#include <algorithm>
#include <cmath>
#include <ctime>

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
    if (!hasPosition)
        return {};
    return info;
}

void HostPlayHead::Advance(int numSamples, double sampleRate)
{
    if (!info.getIsPlaying() && !info.getIsRecording())
        return;
    const double bpm = info.getBpm().orFallback(120.0);
    info.setPpqPosition(info.getPpqPosition().orFallback(0.0) + numSamples / sampleRate * bpm / 60.0);
    const auto samples = info.getTimeInSamples().orFallback(0) + numSamples;
    info.setTimeInSamples(samples);
    info.setTimeInSeconds((double) samples / sampleRate);
}

double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1e-9 * (double) now.tv_nsec;
}

void RenderInBlocks(juce::AudioProcessor& processor, HostPlayHead& playHead, const juce::AudioBuffer<float>& input,
                    juce::AudioBuffer<float>& output, const std::vector<int>& blockPattern, double sampleRate,
                    const RenderHooks& hooks)
{
    jassert(!blockPattern.empty());
    const int channels = input.getNumChannels();
    const int total = input.getNumSamples();
    output.setSize(channels, total, false, false, true);
    const int longest =
        blockPattern.empty() ? 1 : std::max(1, *std::max_element(blockPattern.begin(), blockPattern.end()));
    juce::AudioBuffer<float> block(channels, longest);
    juce::MidiBuffer midi;
    BlockInfo info;
    for (size_t next = 0; info.start < total; info.start += info.length, ++info.index)
    {
        info.length = std::min(std::max(1, blockPattern.empty() ? 1 : blockPattern[next]), total - info.start);
        next = blockPattern.empty() ? 0 : (next + 1) % blockPattern.size();
        if (hooks.before)
            hooks.before(info);
        block.setSize(channels, info.length, false, false, true);
        for (int c = 0; c < channels; ++c)
            block.copyFrom(c, 0, input, c, info.start, info.length);
        const double started = hooks.timeCallbacks ? ThreadCpuSeconds() : 0.0;
        processor.processBlock(block, midi);
        const double seconds = hooks.timeCallbacks ? ThreadCpuSeconds() - started : 0.0;
        playHead.Advance(info.length, sampleRate);
        for (int c = 0; c < channels; ++c)
            output.copyFrom(c, info.start, block, c, 0, info.length);
        if (hooks.after)
            hooks.after(info, seconds);
    }
}

juce::AudioBuffer<float> RenderInBlocks(juce::AudioProcessor& processor, HostPlayHead& playHead,
                                        const juce::AudioBuffer<float>& input, const std::vector<int>& blockPattern,
                                        double sampleRate, const RenderHooks& hooks)
{
    juce::AudioBuffer<float> output;
    RenderInBlocks(processor, playHead, input, output, blockPattern, sampleRate, hooks);
    return output;
}

const Mode modes[7] = {
    {"off", 0, 0, 0, 0},        {"noise", 1, 0, 0, 0},         {"half", 0, 1, 0, 0},       {"quarter", 0, 0, 1, 0},
    {"half-blend", 0, 1, 0, 1}, {"quarter-blend", 0, 0, 1, 1}, {"everything", 1, 1, 1, 1},
};

bool SetParameter(juce::AudioProcessor& processor, const juce::String& id, float normalised)
{
    for (auto* parameter : processor.getParameters())
    {
        const auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter);
        const auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameter);
        if ((withId != nullptr && withId->getParameterID() == id) ||
            (hosted != nullptr && hosted->getParameterID() == Vst3ParameterId(id)))
        {
            parameter->setValueNotifyingHost(normalised);
            return true;
        }
    }
    return false;
}

void ApplyMode(juce::AudioProcessor& processor, const Mode& mode)
{
    SetParameter(processor, "noise", mode.noise);
    SetParameter(processor, "speedh", mode.half);
    SetParameter(processor, "speedq", mode.quarter);
    SetParameter(processor, "speedblend", mode.blend);
}

juce::String Vst3ParameterId(const juce::String& id)
{
    // JUCE hashes the string ID and keeps it positive for hosts that need that.
    return juce::String((juce::uint32) id.hashCode() & 0x7fffffffu);
}

} // namespace lumivex
