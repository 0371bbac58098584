#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace lumivex
{

/** A play head whose tempo, time signature, position and transport a host program sets. */
class TestPlayHead : public juce::AudioPlayHead
{
public:
    TestPlayHead();

    /** Back to 120 quarter notes per minute, 4/4, position 0, playing. */
    void Reset();

    juce::Optional<PositionInfo> getPosition() const override;

    /** Moves the position on by a number of samples at the current tempo, as a playing transport does. */
    void Advance(int numSamples, double sampleRate);

    PositionInfo info;
    bool hasPosition = true;
};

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

    /** The numeric VST3 parameter ID a JUCE plug-in derives from its string ID. */
    static juce::String Vst3ParameterId(const juce::String& id);
};

} // namespace lumivex
