#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Parameters set as a host sets them, on the effect itself or on a module loaded from disk, and the
// combinations of the four toggles the tests, the benchmarks and the tools try.
namespace lumivex
{
/** A combination of the four toggles. */
struct Mode
{
    const char* name;
    float noise, half, quarter, blend;
};

/** Every combination worth telling apart, from all off to everything on. */
extern const Mode modes[7];

/** Sets a parameter by its ID through the host-facing path, on the effect or on a hosted module.
    Returns false when there is no such parameter. */
bool SetParameter(juce::AudioProcessor& processor, const juce::String& id, float normalised);

/** Sets the four toggles of a mode. */
void ApplyMode(juce::AudioProcessor& processor, const Mode& mode);

/** The numeric VST3 parameter ID a JUCE plug-in derives from its string ID. */
juce::String Vst3ParameterId(const juce::String& id);

} // namespace lumivex
