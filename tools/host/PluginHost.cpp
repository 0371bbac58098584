/*
 * Finds, creates and drives a VST3 module through JUCE's hosting classes. Load creates the first
 * type that Scan lists, and the other methods work on the instance the caller then owns. A typed
 * parameter setting takes two steps: FindParameterByIdOrName picks the parameter, then
 * ValueFromText gives the normalised value for it. GetComponentState and SetComponentState mirror
 * each other, unwrapping and wrapping the same XML.
 */
#include "PluginHost.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace lumivex
{

juce::OwnedArray<juce::PluginDescription> PluginHost::Scan(const juce::String& bundlePath, juce::String& error)
{
    juce::OwnedArray<juce::PluginDescription> types;
    // A missing path gets its own message, apart from a module that lists nothing. Scan writes
    // `error` only when it returns an empty list.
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
    // Scan has already filled `error` when the list is empty. The list owns the descriptions, so
    // it has to outlive the creation call below.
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
    // If the state is not JUCE's XML or has no IComponent child, the block stays empty.
    if (auto wrapper = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), (int) hostState.getSize()))
        if (auto* chunk = wrapper->getChildByName("IComponent"))
            component.fromBase64Encoding(chunk->getAllSubText());
    return component;
}

void PluginHost::SetComponentState(juce::AudioPluginInstance& instance, const void* data, size_t size)
{
    // The element names must match those GetComponentState and JUCE's hosting look for. Only the
    // component's state is written.
    juce::XmlElement wrapper("VST3PluginState");
    wrapper.createNewChildElement("IComponent")->addTextElement(juce::MemoryBlock(data, size).toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary(wrapper, hostState);
    instance.setStateInformation(hostState.getData(), (int) hostState.getSize());
}

juce::AudioProcessorParameter* PluginHost::FindParameter(juce::AudioPluginInstance& instance, const juce::String& id)
{
    // A hosted parameter's ID is the derived number as text, so the string ID is converted once
    // and then compared.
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
    // An ID wins over a name. The ID is hashed, so its case matters, while the name comparison
    // ignores case.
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
    // Parameters left out here can still be found by FindParameterByIdOrName.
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
    // Anything that looks like a number is settled here: "0.5" is returned as it is, and "2" gives
    // nothing even if the parameter shows that text. Requiring a digit lets a text such as "e" go
    // on to the search below, as "4th" does because of its letters.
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
    // Tries 1001 evenly spaced values and keeps the outermost two that show the text.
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
    // A match that touches an end of the range gives exactly that end. Otherwise steps 250 to 499
    // give 749 / 2000 = 0.3745, well away from the neighbouring texts.
    if (first == 0)
        return 0.0f;
    if (last == steps)
        return 1.0f;
    return (float) (first + last) / (2.0f * steps);
}

bool PluginHost::SetChannels(juce::AudioPluginInstance& instance, int channels)
{
    // Any count other than 1 asks for stereo.
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(set);
    layout.outputBuses.add(set);
    return instance.setBusesLayout(layout);
}
} // namespace lumivex
