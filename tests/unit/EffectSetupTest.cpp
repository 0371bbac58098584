// The effect as a host sees it: parameters, buses, programs, identity.
#include "EffectFixture.h"

#include <random>

// The loop index is the host's own parameter index, so adding, removing or reordering a parameter
// fails here even if every ID stays right.
TEST(EffectSetup, SixParametersInHostOrderWithDefaults)
{
    LumivexAudioProcessor processor;
    struct Expected
    {
        const char* id;
        const char* name;
        float value;
    };
    const Expected expected[] = {
        {"noise", "Noise & Clicks", 0.0f}, {"speedh", "Half Speed", 0.0f},    {"speedq", "Quarter Speed", 0.0f},
        {"speedblend", "Blend", 0.0f},     {"bloksize", "Block Size", 0.75f}, {"xfade", "Fade Offset", 0.31f},
    };
    const auto& parameters = processor.getParameters();
    ASSERT_EQ(parameters.size(), 6);
    for (int i = 0; i < 6; ++i)
    {
        // The list holds base-class pointers, which carry no ID. The cast gives null for a
        // parameter of a type without one, and the assertion then stops the test before the
        // pointer is used.
        auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameters[i]);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getParameterID(), expected[i].id);
        EXPECT_EQ(p->getName(100), expected[i].name);
        EXPECT_FLOAT_EQ(p->getValue(), expected[i].value) << expected[i].id;
        EXPECT_FLOAT_EQ(p->getDefaultValue(), expected[i].value) << expected[i].id;
        EXPECT_TRUE(p->isAutomatable());
    }
    // 0.75 is the block size's default from the table, so this is the text a new instance shows.
    EXPECT_EQ(static_cast<juce::AudioProcessorParameter*>(processor.blockSizeParameter)->getText(0.75f, 100), "8th");
    // These compare pointers: the toggle array must refer to the same objects as the named
    // members, not to others of equal value.
    EXPECT_EQ(processor.toggleParameters[0], processor.noiseParameter);
    EXPECT_EQ(processor.toggleParameters[3], processor.blendParameter);
}

TEST(EffectSetup, AcceptsOnlyMonoToMonoAndStereoToStereo)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        bool hasInput;
        Set in, out;
        bool accepted;
    };
    // Matching input and output is not enough, as LCR and quadraphonic show, and neither is a mix
    // of mono and stereo.
    const Case cases[] = {
        {true, Set::mono(), Set::mono(), true},
        {true, Set::stereo(), Set::stereo(), true},
        {true, Set::mono(), Set::stereo(), false},
        {true, Set::stereo(), Set::mono(), false},
        {false, Set::disabled(), Set::stereo(), false},
        {true, Set::createLCR(), Set::createLCR(), false},
        {true, Set::quadraphonic(), Set::quadraphonic(), false},
    };
    LumivexAudioProcessor processor;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        // Without an input the bus list stays empty, so that case offers a layout with no input
        // bus at all, not one with a disabled bus.
        if (c.hasInput)
            layout.inputBuses.add(c.in);
        layout.outputBuses.add(c.out);
        EXPECT_EQ(processor.checkBusesLayoutSupported(layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST(EffectSetup, IdentityAndSingleUnnamedProgram)
{
    LumivexAudioProcessor processor;
    EXPECT_EQ(processor.getName(), "Vornell Lumivex");
    EXPECT_EQ(processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE(processor.acceptsMidi());
    EXPECT_FALSE(processor.producesMidi());
    EXPECT_FALSE(processor.isMidiEffect());
    EXPECT_TRUE(processor.hasEditor());
    EXPECT_EQ(processor.getNumPrograms(), 1);
    EXPECT_EQ(processor.getProgramName(0), "");
    // Index 3 lies beyond the single program. Both calls must leave no trace: the current program
    // stays 0 and its name stays empty.
    processor.setCurrentProgram(3);
    processor.changeProgramName(0, "renamed");
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    EXPECT_EQ(processor.getProgramName(0), "");
}

TEST(EffectSetup, CreatePluginFilterGivesIndependentProcessors)
{
    // The factory returns a raw pointer that the caller owns.
    std::unique_ptr<juce::AudioProcessor> a(createPluginFilter());
    std::unique_ptr<juce::AudioProcessor> b(createPluginFilter());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a.get(), b.get());
    // Parameter 0 starts at 0, so if the two instances shared parameter state, b would read 1
    // here.
    a->getParameters()[0]->setValueNotifyingHost(1.0f);
    EXPECT_EQ(b->getParameters()[0]->getValue(), 0.0f);
}

// Named for this file, so that --gtest_filter=EffectSetupTest* selects its tests.
using EffectSetupTest = EffectFixture;

TEST_F(EffectSetupTest, AllTogglesOffPassesAudioUnchanged)
{
    // The fixed seed gives the same samples in each run, so a failing index can be reproduced.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    juce::AudioBuffer<float> input(2, 20000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample(c, i, noise(random));
    // 20000 is 60 times 333 plus 20, so the block edges drift against the 480 samples used in
    // preparation and a short rest remains.
    const auto output = Run(input, 333);
    // The comparison has no tolerance: a gain, a delay of one sample or a rounding step in the
    // idle path would fail.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ(output.getSample(c, i), input.getSample(c, i)) << c << ":" << i;
}
