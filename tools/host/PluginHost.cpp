#include "PluginHost.h"

namespace lumivex
{

TestPlayHead::TestPlayHead() { Reset(); }

void TestPlayHead::Reset()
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

juce::Optional<juce::AudioPlayHead::PositionInfo> TestPlayHead::getPosition() const
{
    if (!hasPosition)
        return {};
    return info;
}

void TestPlayHead::Advance(int numSamples, double sampleRate)
{
    if (!info.getIsPlaying() && !info.getIsRecording())
        return;
    const double bpm = info.getBpm().orFallback(120.0);
    info.setPpqPosition(info.getPpqPosition().orFallback(0.0) + numSamples / sampleRate * bpm / 60.0);
    const auto samples = info.getTimeInSamples().orFallback(0) + numSamples;
    info.setTimeInSamples(samples);
    info.setTimeInSeconds((double) samples / sampleRate);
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
