// Saved state and parameter texts as a host meets them through the VST3 module.
#include "PluginHost.h"
#include "Signals.h"

#include <gtest/gtest.h>

namespace
{
const juce::String bundle = juce::File(LUMIVEX_VST3_BUNDLE).getFullPathName();

// A failed load is recorded with EXPECT because gtest's ASSERT macros need a void function. The
// caller still gets the null pointer and must assert on it before use.
std::unique_ptr<juce::AudioPluginInstance> LoadPlugin()
{
    juce::String error;
    auto plugin = lumivex::PluginHost::Load(bundle, 44100.0, 256, error);
    EXPECT_NE(plugin, nullptr) << error;
    return plugin;
}

// The host keeps the module's component state inside its own wrapper; the
// component state starts with the plug-in's binary XML block.
std::unique_ptr<juce::XmlElement> SettingsOf(juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation(hostState);
    auto wrapper = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), (int) hostState.getSize());
    // Null comes back for an unreadable wrapper or a missing component, and also when the inner
    // block below does not parse, so callers check once for all three.
    if (wrapper == nullptr || wrapper->getChildByName("IComponent") == nullptr)
        return nullptr;
    juce::MemoryBlock component;
    component.fromBase64Encoding(wrapper->getChildByName("IComponent")->getAllSubText());
    return juce::AudioProcessor::getXmlFromBinary(component.getData(), (int) component.getSize());
}
} // namespace

TEST(HostState, SavedInOneInstanceRestoredInAnother)
{
    auto a = LoadPlugin();
    auto b = LoadPlugin();
    ASSERT_TRUE(a != nullptr && b != nullptr);
    // Only xfade has more than four decimals, so it alone shows the rounding done on saving:
    // 0.654321 is stored as 0.6543.
    const std::pair<const char*, float> settings[] = {{"noise", 1.0f},      {"speedh", 0.0f},    {"speedq", 1.0f},
                                                      {"speedblend", 1.0f}, {"bloksize", 0.25f}, {"xfade", 0.654321f}};
    for (const auto& [id, value] : settings)
        testsupport::SetParameter(*a, id, value);

    auto savedA = SettingsOf(*a);
    ASSERT_NE(savedA, nullptr);
    EXPECT_EQ(savedA->getTagName(), "settings");
    EXPECT_EQ(savedA->getStringAttribute("xfade"), "0.6543");
    EXPECT_EQ(savedA->getStringAttribute("pluginversion"), "326");
    EXPECT_EQ(savedA->getStringAttribute("samplerate"), "44100");

    // The restore takes the host's whole wrapper, not the inner XML that SettingsOf digs out.
    juce::MemoryBlock state;
    a->getStateInformation(state);
    b->setStateInformation(state.getData(), (int) state.getSize());
    // The tolerance is tighter than the rounding: 0.654321 differs from the expected 0.6543 by
    // 0.000021, so an unrounded value would fail.
    for (const auto& [id, value] : settings)
        EXPECT_NEAR(lumivex::PluginHost::FindParameter(*b, id)->getValue(), std::round(value * 10000.0f) / 10000.0f,
                    1e-6f)
            << id;

    auto savedB = SettingsOf(*b);
    ASSERT_NE(savedB, nullptr);
    // The save time may differ between the two saves, so it must go before the comparison. With
    // false, attribute order counts too.
    savedA->removeAttribute("date_modified");
    savedB->removeAttribute("date_modified");
    EXPECT_TRUE(savedA->isEquivalentTo(savedB.get(), false)) << savedA->toString().toStdString() << "\n"
                                                             << savedB->toString().toStdString();
}

TEST(HostState, ParameterTextsAsTheHostShowsThem)
{
    auto plugin = LoadPlugin();
    ASSERT_NE(plugin, nullptr);
    auto* blockSize = lumivex::PluginHost::FindParameter(*plugin, "bloksize");
    auto* fadeOffset = lumivex::PluginHost::FindParameter(*plugin, "xfade");
    ASSERT_TRUE(blockSize != nullptr && fadeOffset != nullptr);
    const char* modes[] = {"bar", "half", "4th", "8th", "16th"};
    // Five modes sit at equal steps of 0.25, so 0.75 reads "8th".
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(blockSize->getText((float) i / 4.0f, 100), modes[i]);
    EXPECT_EQ(fadeOffset->getText(0.0f, 100), "100 micros");
    EXPECT_EQ(fadeOffset->getText(1.0f, 100), "200 ms");
    // The scale is logarithmic: halfway between 0.1 and 200 ms is their geometric mean, about 4.47
    // ms, shown without decimals.
    EXPECT_EQ(fadeOffset->getText(0.5f, 100), "4 ms");
}
