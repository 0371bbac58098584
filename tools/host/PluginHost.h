#pragma once

#include "HostParameters.h"
#include "RenderLoop.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lumivex
{

/** Loads a built VST3 bundle from disk through JUCE's VST3 hosting, as a DAW would. */
class PluginHost
{
public:
    /** Scans the bundle; returns the descriptions a host would list. */
    static juce::OwnedArray<juce::PluginDescription> Scan(const juce::String& bundlePath, juce::String& error);

    /** Creates an instance of the first (only) effect in the bundle, or nullptr with `error` set. */
    static std::unique_ptr<juce::AudioPluginInstance> Load(const juce::String& bundlePath, double sampleRate,
                                                           int blockSize, juce::String& error);

    /** Finds a hosted parameter by its plug-in side ID string ("noise", "xfade", ...). */
    static juce::AudioProcessorParameter* FindParameter(juce::AudioPluginInstance& instance, const juce::String& id);

    /** Finds a hosted parameter by ID, or by the name the module gives it ("Half Speed"), ignoring case. */
    static juce::AudioProcessorParameter* FindParameterByIdOrName(juce::AudioPluginInstance& instance,
                                                                  const juce::String& key);

    /** The names of the module's parameters, as it reports them, for messages. */
    static juce::StringArray ParameterNames(juce::AudioPluginInstance& instance);

    /** The normalised value for a text a user typed: on/off, a text the parameter shows ("4th"), or a
        number from 0 to 1. Nothing for anything else, numbers outside 0..1 included. */
    static std::optional<float> ValueFromText(juce::AudioProcessorParameter& parameter, const juce::String& text);

    /** Sets the main buses to mono or stereo in and out; false if the module refuses. */
    static bool SetChannels(juce::AudioPluginInstance& instance, int channels);

    /** The component state a VST3 host keeps in its project for an instance: what the module's
        IComponent::getState writes. Empty if there is none. */
    static juce::MemoryBlock GetComponentState(juce::AudioPluginInstance& instance);

    /** Hands `size` bytes to the module's IComponent::setState, as a host does when it loads a project. */
    static void SetComponentState(juce::AudioPluginInstance& instance, const void* data, size_t size);

    /** The numeric VST3 parameter ID a JUCE plug-in derives from its string ID. */
    static juce::String Vst3ParameterId(const juce::String& id) { return lumivex::Vst3ParameterId(id); }
};

} // namespace lumivex
