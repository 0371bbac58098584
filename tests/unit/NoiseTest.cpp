// "Noise & Clicks" and the per-sample routing.
#include "EffectFixture.h"
#include "dsp/NoiseEmphasis.h"

// Named for this file, so that --gtest_filter=NoiseTest* selects its tests.
using NoiseTest = EffectFixture;

TEST_F(NoiseTest, NoiseTurnsDcIntoSilenceAndAnImpulseIntoAClickPair)
{
    Set("noise", 1.0f);
    juce::AudioBuffer<float> dc(2, 100);
    for (int i = 0; i < 100; ++i)
        dc.setSample(0, i, 0.3f), dc.setSample(1, i, -0.3f);
    auto out = Run(dc);
    EXPECT_NEAR(out.getSample(0, 0), 0.5f, 1e-6f); // jump from the initial 0 to 0.3
    EXPECT_NEAR(out.getSample(1, 0), -0.5f, 1e-6f);
    for (int i = 1; i < 100; ++i)
        ASSERT_EQ(out.getSample(0, i), 0.0f) << i;

    juce::AudioBuffer<float> impulse(2, 10);
    impulse.clear();
    for (int i = 0; i < 10; ++i)
        impulse.setSample(0, i, 0.3f); // continue from the DC level
    impulse.setSample(0, 4, 1.3f);
    out = Run(impulse);
    EXPECT_NEAR(out.getSample(0, 4), 0.5f, 1e-6f);
    EXPECT_NEAR(out.getSample(0, 5), -0.5f, 1e-6f);
    EXPECT_EQ(out.getSample(0, 6), 0.0f);
}

TEST_F(NoiseTest, NoiseRemembersTheLastPairWhileOff)
{
    Set("noise", 1.0f);
    juce::AudioBuffer<float> one(2, 1);
    one.setSample(0, 0, 0.01f);
    one.setSample(1, 0, 0.01f);
    Run(one);
    Set("noise", 0.0f);
    one.setSample(0, 0, 0.5f);
    Run(one); // not seen by the emphasis
    Set("noise", 1.0f);
    one.setSample(0, 0, 0.02f);
    const auto out = Run(one);
    // Worked out by hand: the difference from the last pair the emphasis saw (0.01, not 0.5) is 0.01, times
    // 25 is 0.25, and the output is half its sine: 0.5 x sin(0.25) = 0.1237020.
    EXPECT_NEAR(out.getSample(0, 0), 0.1237020f, 2e-7f);
}

TEST_F(NoiseTest, SlowedPlaybackPlaysTheEmphasisedSignal)
{
    // Input with clicks and hiss; one processor emphasises and slows, another only emphasises, and a third
    // only slows what the second gave. The first and the third must agree sample for sample.
    const int n = 50000;
    juce::AudioBuffer<float> input(2, n);
    juce::Random random(3);
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 2; ++c)
            input.setSample(c, i,
                            0.2f * std::sin(0.01f * (float) i) + 0.01f * (random.nextFloat() - 0.5f) +
                                (i % 7001 == 0 ? 0.8f : 0.0f));
    Set("noise", 1.0f);
    Set("speedh", 1.0f);
    const auto both = Run(input);

    Prepare(sampleRate);
    Set("noise", 1.0f);
    const auto emphasised = Run(input);

    Prepare(sampleRate);
    Set("speedh", 1.0f);
    const auto slowedOnly = Run(emphasised);
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(both.getSample(0, i), slowedOnly.getSample(0, i)) << i;
    EXPECT_GT(both.getMagnitude(0, 30000, 20000), 0.1f);
}
