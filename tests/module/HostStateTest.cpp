// Saved state and parameter texts as a host meets them through the VST3 module.
#include "PluginHost.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// LUMIVEX_TEST_BUNDLE points these tests at another build of the module (to show a fault without a fix).
const juce::String bundle =
    juce::SystemStats::getEnvironmentVariable("LUMIVEX_TEST_BUNDLE", juce::File(LUMIVEX_VST3_BUNDLE).getFullPathName());

// Loads the module at 44100 Hz with blocks of 256. It returns a value, so ASSERT_NE cannot be used
// here: a failed load is recorded and the null pointer is still returned. Callers have to check it
// themselves before use.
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
    // Two layers are unpacked: the host's binary XML first, then the base64 text of its IComponent
    // child, which is binary XML again. A null result means that one of the layers was missing or
    // did not parse.
    juce::MemoryBlock hostState;
    plugin.getStateInformation(hostState);
    auto wrapper = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), (int) hostState.getSize());
    if (wrapper == nullptr || wrapper->getChildByName("IComponent") == nullptr)
        return nullptr;
    juce::MemoryBlock component;
    component.fromBase64Encoding(wrapper->getChildByName("IComponent")->getAllSubText());
    // The binary XML header carries the length of its text, so the bytes that follow the settings
    // block do not disturb the parse.
    return juce::AudioProcessor::getXmlFromBinary(component.getData(), (int) component.getSize());
}
} // namespace

TEST(HostState, SavedInOneInstanceRestoredInAnother)
{
    auto a = LoadPlugin();
    auto b = LoadPlugin();
    ASSERT_TRUE(a != nullptr && b != nullptr);
    const std::pair<const char*, float> settings[] = {{"noise", 1.0f},      {"speedh", 0.0f},    {"speedq", 1.0f},
                                                      {"speedblend", 1.0f}, {"bloksize", 0.25f}, {"xfade", 0.654321f}};
    // Only the first instance is changed. Whatever the second one shows later can only have come
    // through the state.
    for (const auto& [id, value] : settings)
        testsupport::SetParameter(*a, id, value);

    auto savedA = SettingsOf(*a);
    ASSERT_NE(savedA, nullptr);
    EXPECT_EQ(savedA->getTagName(), "settings");
    // Settings are stored as text with four decimals: 0.654321 is written as 0.6543.
    EXPECT_EQ(savedA->getStringAttribute("xfade"), "0.6543");
    EXPECT_EQ(savedA->getStringAttribute("pluginversion"), "326");
    // This is the rate LoadPlugin passes to Load. Changing it there changes this text too.
    EXPECT_EQ(savedA->getStringAttribute("samplerate"), "44100");

    juce::MemoryBlock state;
    a->getStateInformation(state);
    b->setStateInformation(state.getData(), (int) state.getSize());
    // The expected value goes through the same rounding as the saved text: 0.654321 * 10000 =
    // 6543.21, rounded to 6543, gives 0.6543. The unrounded value is about 0.00002 away, well
    // outside the tolerance of 1e-6, so a comparison with the raw setting would fail.
    for (const auto& [id, value] : settings)
        EXPECT_NEAR(lumivex::PluginHost::FindParameter(*b, id)->getValue(), std::round(value * 10000.0f) / 10000.0f,
                    1e-6f)
            << id;

    auto savedB = SettingsOf(*b);
    ASSERT_NE(savedB, nullptr);
    // The two states are taken at different moments, so the modification stamp may differ and has
    // to go before the comparison. Everything else must match, including the order of the
    // attributes, because the second argument of isEquivalentTo is false.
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
    // Five choices spread evenly over 0 to 1 lie 0.25 apart, so index 3 is 0.75 and reads "8th".
    // The 100 is the longest text the caller accepts, not a value.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(blockSize->getText((float) i / 4.0f, 100), modes[i]);
    EXPECT_EQ(fadeOffset->getText(0.0f, 100), "100 micros");
    EXPECT_EQ(fadeOffset->getText(1.0f, 100), "200 ms");
    // The scale is not linear: halfway between 100 micros and 200 ms would then read about 100 ms,
    // not 4 ms.
    EXPECT_EQ(fadeOffset->getText(0.5f, 100), "4 ms");
}

TEST(HostState, DamagedComponentStreamsRestoreOnlyWhatIsValidAndNeverCrash)
{
    // A project's copy of the component state: our settings block, then the
    // wrapper's trailer (8 zero bytes, its private data, their length, a magic text).
    const std::pair<const char*, float> saved[] = {{"noise", 1.0f}, {"bloksize", 0.25f}, {"xfade", 0.75f}};
    // Each value differs from its partner in saved by far more than the tolerance used below, so a
    // restored parameter cannot be mistaken for an untouched one.
    const std::pair<const char*, float> previous[] = {{"noise", 0.0f}, {"bloksize", 1.0f}, {"xfade", 0.125f}};
    juce::MemoryBlock stream;
    {
        auto source = LoadPlugin();
        ASSERT_NE(source, nullptr);
        for (const auto& [id, value] : saved)
            testsupport::SetParameter(*source, id, value);
        stream = lumivex::PluginHost::GetComponentState(*source);
    }
    const std::string magic = "JUCEPrivateData";
    // The offsets below are unsigned subtractions from the stream size and would wrap around on a
    // short stream. The magic text has 15 characters, so at least 32 bytes are required here.
    ASSERT_GT(stream.getSize(), magic.size() + 16);
    ASSERT_EQ(std::string(static_cast<const char*>(stream.getData()) + stream.getSize() - magic.size(), magic.size()),
              magic);
    // The length field is the 8 bytes just before the magic text, so it starts 23 bytes before the
    // end of the stream.
    const size_t lengthAt = stream.getSize() - magic.size() - 8;

    // Works on a copy, so the intact stream stays available for the other cases. The length is
    // stored in little-endian order whatever the machine uses.
    const auto withLength = [&](juce::uint64 length)
    {
        auto damaged = stream;
        const auto little = juce::ByteOrder::swapIfBigEndian(length);
        damaged.copyFrom(&little, (int) lengthAt, sizeof(little));
        return damaged;
    };
    const auto cut = [&](size_t size) { return juce::MemoryBlock(stream.getData(), size); };
    // Private data of the right length whose first node claims two billion properties.
    auto garbage = stream;
    juce::uint64 privateSize = 0;
    // Copied out with memcpy because the field can start at any offset and need not be aligned for
    // a 64-bit read.
    std::memcpy(&privateSize, static_cast<const char*>(stream.getData()) + lengthAt, sizeof(privateSize));
    privateSize = juce::ByteOrder::swapIfBigEndian(privateSize);
    // The private data has to be long enough to carry the patch written below.
    ASSERT_GE(privateSize, 6u);
    const unsigned char hugeCount[] = {'x', 0, 4, 0xff, 0xff, 0xff, 0x7f};
    // The private data ends where the length field begins, so its start is lengthAt - privateSize.
    // The smaller of the two sizes keeps the write inside it: with 6 bytes of private data the
    // seventh patch byte is dropped instead of landing in the length field.
    garbage.copyFrom(hugeCount, (int) (lengthAt - privateSize), (size_t) juce::jmin<juce::uint64>(7, privateSize));
    juce::MemoryBlock onlyMagic(magic.data(), magic.size());
    juce::MemoryBlock magicAndLength = withLength(~0ull);
    // Leaves 23 bytes, the length field and the magic text, with nothing in front that the length
    // could refer to.
    magicAndLength.removeSection(0, lengthAt);

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        bool restores; // whether the settings block in it is whole, so its settings apply
    };
    // The lengths probe different edges of integer arithmetic. 2^63 is negative as a signed 64-bit
    // number, all ones is -1, and 2^32 + 1000 becomes a harmless looking 1000 when only 32 bits
    // are kept. One more than the stream size is the smallest length that exceeds the whole
    // stream. In these cases only the trailer is damaged, so the settings in front must still
    // apply.
    const Case cases[] = {
        {"nothing", cut(0), false},
        {"cut to 7 bytes", cut(7), false},
        {"cut in half", cut(stream.getSize() / 2), false},
        {"missing its last byte", cut(stream.getSize() - 1), true},
        {"trailer length 2^63", withLength(1ull << 63), true},
        {"trailer length one more than the stream", withLength(stream.getSize() + 1), true},
        {"trailer length all ones", withLength(~0ull), true},
        // Without the fix to the wrapper this one reads far outside the stream and crashes the host.
        {"trailer length 2^32 + 1000", withLength((1ull << 32) + 1000), true},
        {"private data claiming two billion properties", garbage, true},
        {"only the magic text", onlyMagic, false},
        {"a huge length and the magic text", magicAndLength, false},
    };
    for (const auto& c : cases)
    {
        // A new instance for each case keeps one damaged stream from influencing the next.
        auto plugin = LoadPlugin();
        ASSERT_NE(plugin, nullptr);
        plugin->prepareToPlay(44100.0, 256);
        for (const auto& [id, value] : previous)
            testsupport::SetParameter(*plugin, id, value);

        lumivex::PluginHost::SetComponentState(*plugin, c.bytes.getData(), c.bytes.getSize());

        // Both arrays have the same type and length, which lets the conditional yield a reference
        // to one of them. An entry added to one must be added to the other as well.
        const auto& expected = c.restores ? saved : previous;
        for (const auto& [id, value] : expected)
            EXPECT_NEAR(lumivex::PluginHost::FindParameter(*plugin, id)->getValue(), value, 1e-4f)
                << c.what << ": " << id;
        // And it goes on playing.
        lumivex::HostPlayHead playHead;
        plugin->setPlayHead(&playHead);
        // 4096 samples make 16 blocks of 256, enough to show that processing continues after the
        // damaged state.
        const auto out =
            testsupport::Run(*plugin, playHead, testsupport::Sine(1000.0, 44100.0, 4096, 0.5f), 256, 44100.0);
        EXPECT_TRUE(testsupport::AllFinite(out)) << c.what;
        plugin->releaseResources();
        // The play head is declared after the plug-in and so is destroyed first. Clearing the
        // pointer keeps the plug-in from holding a dangling one while it is torn down.
        plugin->setPlayHead(nullptr);
    }
}
