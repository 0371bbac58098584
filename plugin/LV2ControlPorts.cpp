// How the six settings appear to LV2 hosts as control ports: the toggles as
// switches (JUCE's default for them), "Block Size" as a list of its modes,
// "Fade Offset" in milliseconds on a logarithmic scale, as the effect maps it.
// The normalised values stay what the saved state holds and the effect reads.
//
// describeControlPort and ControlPort are the hook cmake/patches/0005-lv2-control-ports.patch adds to
// JUCE's LV2 client: JUCE as Debian ships it has neither, and builds only with the patch set applied
// (cmake/scripts/fetch-juce.sh applies it before anything is built).
#include "PluginProcessor.h"

#include "dsp/TempoGrid.h"

#include <juce_audio_plugin_client/LV2/juce_LV2ControlPort.h>

#include <cmath>

namespace juce::lv2_client
{
ControlPort describeControlPort(const AudioProcessorParameter& parameter)
{
    auto port = defaultControlPort(parameter);
    const auto* vornell = dynamic_cast<const AudioParameterFloatVornell*>(&parameter);
    if (vornell == nullptr)
        return port;

    if (vornell->translation == AudioParameterFloatVornell::Modes)
    {
        const auto names = vornell->GetModeNames();
        const int last = juce::jmax(1, vornell->GetNumberOfModeStepsAllocated() - 1);
        port.integer = true;
        port.minimum = 0.0f;
        port.maximum = (float) last;
        port.fromNormalised = [vornell](float v) { return (float) vornell->GetMode(v); };
        port.toNormalised = [last](float mode) { return (float) std::lround(mode) / (float) last; };
        port.scalePoints.clear();
        for (int i = 0; i <= last && i < (int) names.size(); ++i)
            port.scalePoints.emplace_back((float) i, String::fromUTF8(names[(size_t) i].c_str()));
    }
    else if (vornell->translation == AudioParameterFloatVornell::Duration)
    {
        port.fromNormalised = [](float v) { return 1000.0f * TempoGrid::FadeOffsetSeconds(v); };
        port.toNormalised = [](float milliseconds)
        { return (float) TempoGrid::FadeOffsetNormalised((double) milliseconds / 1000.0); };
        port.minimum = port.fromNormalised(0.0f);
        port.maximum = port.fromNormalised(1.0f);
        port.logarithmic = true;
        port.unit = "ms";
    }
    port.defaultValue = port.fromNormalised(parameter.getDefaultValue());
    return port;
}
} // namespace juce::lv2_client
