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
    EXPECT_FLOAT_EQ(out.getSample(0, 0), NoiseEmphasis::Emphasise(0.02f, 0.01f));
}

TEST_F(NoiseTest, SlowedPlaybackPlaysTheEmphasisedSignal)
{
    // Input with clicks and hiss; one processor emphasises and slows, the other
    // only slows a signal emphasised beforehand. They must agree sample for sample.
    const int n = 50000;
    juce::AudioBuffer<float> input(2, n), emphasised(2, n);
    juce::Random random(3);
    float previous[2] = {0.0f, 0.0f};
    for (int i = 0; i < n; ++i)
    {
        for (int c = 0; c < 2; ++c)
        {
            const float x = 0.2f * std::sin(0.01f * (float) i) + 0.01f * (random.nextFloat() - 0.5f) +
                            (i % 7001 == 0 ? 0.8f : 0.0f);
            input.setSample(c, i, x);
            emphasised.setSample(c, i, NoiseEmphasis::Emphasise(x, previous[c]));
            previous[c] = x;
        }
    }
    Set("noise", 1.0f);
    Set("speedh", 1.0f);
    const auto both = Run(input);

    Prepare(sampleRate);
    Set("speedh", 1.0f);
    const auto slowedOnly = Run(emphasised);
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(both.getSample(0, i), slowedOnly.getSample(0, i)) << i;
    EXPECT_GT(both.getMagnitude(0, 30000, 20000), 0.1f);
}
