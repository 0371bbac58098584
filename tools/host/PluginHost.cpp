#include "PluginHost.h"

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
            (hosted != nullptr && hosted->getParameterID() == PluginHost::Vst3ParameterId(id)))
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

juce::OwnedArray<juce::PluginDescription> PluginHost::Scan(const juce::String& bundlePath, juce::String& error)
{
    juce::OwnedArray<juce::PluginDescription> types;
    if (!juce::File(bundlePath).exists())
    {
        error = "no plug-in at " + bundlePath;
        return types;
    }
    juce::VST3PluginFormat format;
    format.findAllTypesForFile(types, bundlePath);
    if (types.isEmpty())
        error = "the module at " + bundlePath + " lists no plug-in";
    return types;
}

std::unique_ptr<juce::AudioPluginInstance> PluginHost::Load(const juce::String& bundlePath, double sampleRate,
                                                            int blockSize, juce::String& error)
{
    auto types = Scan(bundlePath, error);
    if (types.isEmpty())
        return nullptr;
    juce::VST3PluginFormat format;
    return format.createInstanceFromDescription(*types[0], sampleRate, blockSize, error);
}

// JUCE's VST3 hosting keeps the component state base64-encoded in an XML
// wrapper of its own ("VST3PluginState"), which goes through IComponent::getState
// and IComponent::setState.
juce::MemoryBlock PluginHost::GetComponentState(juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState, component;
    instance.getStateInformation(hostState);
    if (auto wrapper = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), (int) hostState.getSize()))
        if (auto* chunk = wrapper->getChildByName("IComponent"))
            component.fromBase64Encoding(chunk->getAllSubText());
    return component;
}

void PluginHost::SetComponentState(juce::AudioPluginInstance& instance, const void* data, size_t size)
{
    juce::XmlElement wrapper("VST3PluginState");
    wrapper.createNewChildElement("IComponent")->addTextElement(juce::MemoryBlock(data, size).toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary(wrapper, hostState);
    instance.setStateInformation(hostState.getData(), (int) hostState.getSize());
}

juce::String PluginHost::Vst3ParameterId(const juce::String& id)
{
    // JUCE hashes the string ID and keeps it positive for hosts that need that.
    return juce::String((juce::uint32) id.hashCode() & 0x7fffffffu);
}

juce::AudioProcessorParameter* PluginHost::FindParameter(juce::AudioPluginInstance& instance, const juce::String& id)
{
    const auto wanted = Vst3ParameterId(id);
    for (auto* parameter : instance.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameter))
            if (hosted->getParameterID() == wanted)
                return parameter;
    return nullptr;
}

} // namespace lumivex

namespace lumivex
{
juce::AudioProcessorParameter* PluginHost::FindParameterByIdOrName(juce::AudioPluginInstance& instance,
                                                                   const juce::String& key)
{
    if (auto* byId = FindParameter(instance, key.trim()))
        return byId;
    for (auto* parameter : instance.getParameters())
        if (parameter->getName(100).equalsIgnoreCase(key.trim()))
            return parameter;
    return nullptr;
}

juce::StringArray PluginHost::ParameterNames(juce::AudioPluginInstance& instance)
{
    juce::StringArray names;
    for (auto* parameter : instance.getParameters())
        if (parameter->isAutomatable() && parameter->getName(100) != "Bypass")
            names.add(parameter->getName(100));
    return names;
}

std::optional<float> PluginHost::ValueFromText(juce::AudioProcessorParameter& parameter, const juce::String& text)
{
    const auto wanted = text.trim();
    if (wanted.equalsIgnoreCase("on") || wanted.equalsIgnoreCase("true"))
        return 1.0f;
    if (wanted.equalsIgnoreCase("off") || wanted.equalsIgnoreCase("false"))
        return 0.0f;
    if (wanted.isNotEmpty() && wanted.containsOnly("0123456789.-+eE") && wanted.containsAnyOf("0123456789"))
    {
        const double number = wanted.getDoubleValue();
        if (std::isfinite(number) && number >= 0.0 && number <= 1.0)
            return (float) number;
        return std::nullopt;
    }
    // A text the parameter shows: the middle of the values that show it, or its end.
    constexpr int steps = 1000;
    int first = -1, last = -1;
    for (int i = 0; i <= steps; ++i)
    {
        if (parameter.getText((float) i / steps, 64).trim().equalsIgnoreCase(wanted))
        {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first < 0)
        return std::nullopt;
    if (first == 0)
        return 0.0f;
    if (last == steps)
        return 1.0f;
    return (float) (first + last) / (2.0f * steps);
}

bool PluginHost::SetChannels(juce::AudioPluginInstance& instance, int channels)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(set);
    layout.outputBuses.add(set);
    return instance.setBusesLayout(layout);
}
} // namespace lumivex
