// The built VST3 bundle, loaded from disk through JUCE's VST3 hosting as a DAW loads it.
#include "PluginHost.h"
#include "Signals.h"
#include "dsp/TempoGrid.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
const juce::String bundle = juce::File(LUMIVEX_VST3_BUNDLE).getFullPathName();
// The expected block length of 32000 samples in the tempo test depends on this rate.
constexpr double sampleRate = 48000.0;
constexpr int hostBlock = 256;

// A failed load is reported here but still returns null, since a fatal assertion cannot leave a
// function that returns a value. Each test therefore asserts on the pointer before using it.
std::unique_ptr<juce::AudioPluginInstance> LoadPlugin()
{
    juce::String error;
    auto plugin = lumivex::PluginHost::Load(bundle, sampleRate, hostBlock, error);
    EXPECT_NE(plugin, nullptr) << error;
    return plugin;
}

// Gives the plug-in two channels in and out at the shared rate and block size. The plug-in keeps
// only a pointer to the play head, so the caller's object must stay alive for as long as blocks
// are processed. The channel details are set first because prepareToPlay works with them.
void PrepareStereo(juce::AudioPluginInstance& plugin, lumivex::HostPlayHead& playHead)
{
    plugin.setPlayHead(&playHead);
    plugin.setPlayConfigDetails(2, 2, sampleRate, hostBlock);
    plugin.prepareToPlay(sampleRate, hostBlock);
}
} // namespace

TEST(Host, ScansAsOneEffectWithItsIdentity)
{
    juce::String error;
    auto types = lumivex::PluginHost::Scan(bundle, error);
    // Fatal, because the next line reads the first entry, which an empty scan would not have.
    ASSERT_EQ(types.size(), 1) << error;
    const auto& d = *types[0];
    EXPECT_EQ(d.name, "Vornell Lumivex");
    EXPECT_EQ(d.manufacturerName, "Vornell");
    EXPECT_EQ(d.version, "1.0.0");
    EXPECT_TRUE(d.category.contains("Fx")) << d.category;
    EXPECT_FALSE(d.isInstrument);
    EXPECT_EQ(d.pluginFormatName, "VST3");
}

TEST(Host, SixParametersInOrderWithNamesDefaultsAndTexts)
{
    auto plugin = LoadPlugin();
    ASSERT_NE(plugin, nullptr);
    struct Expected
    {
        const char* id;
        const char* name;
        float value;
        const char* text;
    };
    // The order is part of the check: entry i is compared with the hosted parameter at index i.
    // The values are normalised, from 0 to 1, and the texts belong to those defaults.
    const Expected expected[] = {
        {"noise", "Noise & Clicks", 0.0f, "Off"}, {"speedh", "Half Speed", 0.0f, "Off"},
        {"speedq", "Quarter Speed", 0.0f, "Off"}, {"speedblend", "Blend", 0.0f, "Off"},
        {"bloksize", "Block Size", 0.75f, "8th"}, {"xfade", "Fade Offset", 0.31f, "1 ms"},
    };
    // The plug-in layer adds its own bypass parameter after the effect's six.
    const auto& parameters = plugin->getParameters();
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE(bypass, nullptr);
    // Six of the effect plus the bypass. It is fatal because the lines below index up to 6.
    ASSERT_EQ(parameters.size(), 7);
    EXPECT_EQ(parameters[6], bypass);
    for (int i = 0; i < 6; ++i)
    {
        // The base parameter class has no ID, so the hosted type is needed to read it.
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameters[i]);
        ASSERT_NE(hosted, nullptr);
        // The host sees the ID in its VST3 form, so the short name is converted before the
        // comparison.
        EXPECT_EQ(hosted->getParameterID(), lumivex::PluginHost::Vst3ParameterId(expected[i].id)) << expected[i].id;
        EXPECT_EQ(parameters[i]->getName(100), expected[i].name);
        // The current value and the default are checked separately: a new instance has to start at
        // its defaults as well as report them.
        EXPECT_NEAR(parameters[i]->getValue(), expected[i].value, 1e-6) << expected[i].id;
        EXPECT_NEAR(parameters[i]->getDefaultValue(), expected[i].value, 1e-6) << expected[i].id;
        EXPECT_EQ(parameters[i]->getText(parameters[i]->getValue(), 100), expected[i].text) << expected[i].id;
    }
}

TEST(Host, AcceptsMonoAndStereoOnly)
{
    auto plugin = LoadPlugin();
    ASSERT_NE(plugin, nullptr);
    using Set = juce::AudioChannelSet;
    struct Case
    {
        bool hasInput;
        Set in, out;
        bool accepted;
    };
    // Input and output must have the same width, so mono to stereo is refused, and an output
    // without an input is refused too.
    const Case cases[] = {
        {true, Set::mono(), Set::mono(), true},
        {true, Set::stereo(), Set::stereo(), true},
        {true, Set::mono(), Set::stereo(), false},
        {false, Set::disabled(), Set::stereo(), false},
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        // Without an input the bus is left out altogether, which is not the same as adding a
        // disabled one. The disabled set in that case only feeds the failure message.
        if (c.hasInput)
            layout.inputBuses.add(c.in);
        layout.outputBuses.add(c.out);
        // This only asks whether the layout would do and does not apply it, so the cases do not
        // depend on their order.
        EXPECT_EQ(plugin->checkBusesLayoutSupported(layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST(Host, AllTogglesOffIsSampleExact)
{
    auto plugin = LoadPlugin();
    ASSERT_NE(plugin, nullptr);
    lumivex::HostPlayHead playHead;
    PrepareStereo(*plugin, playHead);

    // A fixed seed repeats the same input on every run, so a failure can be reproduced.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    // The length is deliberately no multiple of the host block: 117 blocks of 256 make 29952
    // samples and leave 48 over.
    juce::AudioBuffer<float> input(2, 30000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample(c, i, noise(random));
    // No parameter is set before this, so the test relies on the toggles being off by default.
    const auto output = testsupport::Run(*plugin, playHead, input, hostBlock, sampleRate);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ(output.getSample(c, i), input.getSample(c, i)) << c << ":" << i;
}

TEST(Host, TwoInstancesAreIndependent)
{
    auto a = LoadPlugin();
    auto b = LoadPlugin();
    ASSERT_TRUE(a != nullptr && b != nullptr);
    lumivex::HostPlayHead headA, headB;
    PrepareStereo(*a, headA);
    PrepareStereo(*b, headB);

    testsupport::SetParameter(*a, "noise", 1.0f);
    EXPECT_EQ(lumivex::PluginHost::FindParameter(*b, "noise")->getValue(), 0.0f);

    // At 50 Hz a period lasts 960 samples, so neighbouring samples differ by at most about 0.5 * 2
    // * pi * 50 / 48000 = 0.0033. An effect that turns an impulse into 0.5 and -0.5, as the last
    // test here expects, leaves very little of such a tone.
    const auto input = testsupport::Sine(50.0, sampleRate, 4096, 0.5f);
    const auto outA = testsupport::Run(*a, headA, input, hostBlock, sampleRate);
    const auto outB = testsupport::Run(*b, headB, input, hostBlock, sampleRate);
    // The arguments are channel, start and count, so samples 100 to 3099 are measured and the
    // start of the tone is skipped.
    EXPECT_LT(outA.getMagnitude(0, 100, 3000), 0.2f); // a smooth tone nearly vanishes
    for (int i = 0; i < input.getNumSamples(); ++i)
        ASSERT_EQ(outB.getSample(0, i), input.getSample(0, i)) << i;
}

TEST(Host, HalfSpeedFollowsTheHostTempoGrid)
{
    auto plugin = LoadPlugin();
    ASSERT_NE(plugin, nullptr);
    lumivex::HostPlayHead playHead;
    // Tempo and metre are in place before the first block, so the grid does not move during the
    // run.
    playHead.info.setBpm(90.0);
    playHead.info.setTimeSignature(juce::AudioPlayHead::TimeSignature{3, 4});
    testsupport::SetParameter(*plugin, "speedh", 1.0f);
    testsupport::SetParameter(*plugin, "bloksize", 0.5f); // "4th": 32000 samples at 90
    PrepareStereo(*plugin, playHead);

    const int length = TempoGrid::BlockLength(1, sampleRate, 1.0, 90.0);
    // One quarter note at 90 beats per minute lasts 60 / 90 seconds, which is 32000 samples at
    // 48000 Hz.
    ASSERT_EQ(length, 32000);
    // 0.31 is the default of "xfade", which this test leaves alone. Setting that parameter would
    // mean changing this number too.
    const double phase = TempoGrid::BlockPhase(0.0, 1.0, TempoGrid::FadeOffsetSeconds(0.31f), 90.0);
    // Playback starts part of the way through a grid block, and this is the number of samples left
    // until the next one. A phase of 0.25, for instance, would leave 32000 - 8000 = 24000.
    const int firstStart = length - (int) (phase * length);

    const double tone = 3000.0;
    // Long enough for the partial block and three whole ones: the silent one and the two measured
    // in the loop.
    const auto input = testsupport::Sine(tone, sampleRate, firstStart + 3 * length, 0.5f);
    const auto out = testsupport::Run(*plugin, playHead, input, hostBlock, sampleRate);
    const float* x = out.getReadPointer(0);

    EXPECT_EQ(testsupport::Peak(x, firstStart, firstStart + length), 0.0f); // the restart's empty block
    // Starts at 1 because block 0 is the silent one checked above.
    for (int b = 1; b < 3; ++b)
    {
        const int s = firstStart + b * length;
        EXPECT_EQ(x[s], 0.0f);
        // Half speed turns 3000 Hz into 1500 Hz. Leaving out 500 samples at either end keeps the
        // block edges, where the level starts from zero, out of the count.
        EXPECT_NEAR(testsupport::ZeroCrossingFrequency(x, s + 500, s + length - 500, sampleRate), tone / 2, 1.0);
        // The slowed tone keeps the input's amplitude of 0.5.
        EXPECT_NEAR(testsupport::Peak(x, s + 500, s + length - 500), 0.5f, 0.02f);
    }
}

TEST(Host, NoiseAndClicksThroughTheModule)
{
    auto plugin = LoadPlugin();
    ASSERT_NE(plugin, nullptr);
    lumivex::HostPlayHead playHead;
    testsupport::SetParameter(*plugin, "noise", 1.0f);
    PrepareStereo(*plugin, playHead);

    juce::AudioBuffer<float> impulse(2, 512);
    impulse.clear();
    impulse.setSample(0, 100, 1.0f);
    impulse.setSample(1, 100, 1.0f);
    // The 512 samples make two host blocks, and the impulse at 100 and its answer at 101 both lie
    // in the first.
    const auto out = testsupport::Run(*plugin, playHead, impulse, hostBlock, sampleRate);
    EXPECT_NEAR(out.getSample(0, 100), 0.5f, 1e-6f);
    EXPECT_NEAR(out.getSample(0, 101), -0.5f, 1e-6f);
    // Nothing comes out ahead of the impulse, and by sample 102 the response is over, so it is
    // exactly two samples long.
    EXPECT_EQ(out.getSample(0, 50), 0.0f);
    EXPECT_EQ(out.getSample(1, 102), 0.0f);
}
