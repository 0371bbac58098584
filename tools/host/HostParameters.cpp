/*
 * Sets parameters by string ID, with one call that serves both a processor whose parameters carry
 * that ID and a hosted module whose parameters carry the number derived from it. ApplyMode sends
 * one row of the mode table through SetParameter.
 */
#include "HostParameters.h"

namespace lumivex
{

// The numbers follow the field order of Mode: noise, half, quarter, blend.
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
    // The results are ignored, so a processor that lacks one of these IDs still gets the others.
    SetParameter(processor, "noise", mode.noise);
    SetParameter(processor, "speedh", mode.half);
    SetParameter(processor, "speedq", mode.quarter);
    SetParameter(processor, "speedblend", mode.blend);
}

// The mask clears the top bit: a hash of -1 gives "2147483647".
juce::String Vst3ParameterId(const juce::String& id)
{
    // JUCE hashes the string ID and keeps it positive for hosts that need that.
    return juce::String((juce::uint32) id.hashCode() & 0x7fffffffu);
}

} // namespace lumivex
