// The slowed-down playback: pitch, fades, restarts, blending, limits.
#include "EffectFixture.h"
#include "dsp/PlaybackGains.h"

namespace
{
constexpr int block8th = 12000; // 8th at 120 quarter notes per minute and 48 kHz
constexpr double tone = 2000.0;
} // namespace

class PlaybackTest : public EffectFixture
{
protected:
    // Plays a steady tone and returns the output plus the index of the first
    // block start; that block is silent, the ones after it play slowed audio.
    juce::AudioBuffer<float> PlayTone(int blocks, int& firstStart)
    {
        firstStart = NextBlockStart();
        const auto input = testsupport::Sine(tone, sampleRate, firstStart + blocks * block8th, 0.5f);
        return Run(input);
    }
};

TEST_F(PlaybackTest, HalfSpeedPlaysAnOctaveDownWithShortEdgeFades)
{
    Set("speedh", 1.0f);
    int start = 0;
    const auto out = PlayTone(4, start);
    const float* x = out.getReadPointer(0);

    // Before the first block start the input passes through; the first captured block is empty.
    EXPECT_NEAR(testsupport::ZeroCrossingFrequency(x, 0, start, sampleRate), tone, 5.0);
    EXPECT_EQ(testsupport::Peak(x, start, start + block8th), 0.0f);

    for (int b = 1; b < 4; ++b)
    {
        const int s = start + b * block8th;
        EXPECT_NEAR(testsupport::ZeroCrossingFrequency(x, s + 500, s + block8th - 500, sampleRate), tone / 2, 1.0);
        EXPECT_EQ(x[s], 0.0f) << "silent at the block boundary";
        EXPECT_NEAR(testsupport::Peak(x, s + 500, s + block8th - 500), 0.5f, 0.02f);
        // Full level from 500 samples in; below it during the ramp.
        EXPECT_NEAR(testsupport::Rms(x, s + 500, s + 1500), 0.5 / std::sqrt(2.0), 0.01);
        EXPECT_LT(testsupport::Peak(x, s, s + 250), 0.26f);
        EXPECT_LT(testsupport::Peak(x, s + block8th - 250, s + block8th), 0.26f);
    }
}

TEST_F(PlaybackTest, QuarterSpeedPlaysTwoOctavesDownWith1000SampleFades)
{
    Set("speedq", 1.0f);
    int start = 0;
    const auto out = PlayTone(3, start);
    const float* x = out.getReadPointer(0);
    for (int b = 1; b < 3; ++b)
    {
        const int s = start + b * block8th;
        EXPECT_NEAR(testsupport::ZeroCrossingFrequency(x, s + 1000, s + block8th - 1000, sampleRate), tone / 4, 1.0);
        EXPECT_NEAR(testsupport::Peak(x, s + 1000, s + block8th - 1000), 0.5f, 0.02f);
        EXPECT_LT(testsupport::Peak(x, s, s + 500), 0.26f);
        EXPECT_GT(testsupport::Peak(x, s + 500, s + 1000), 0.26f);
    }
}

TEST_F(PlaybackTest, BothSpeedsOnIsQuarterSpeed)
{
    Set("speedq", 1.0f);
    int start = 0;
    const auto quarter = PlayTone(3, start);

    Prepare(sampleRate);
    Set("speedq", 1.0f);
    Set("speedh", 1.0f);
    const auto both = PlayTone(3, start);
    for (int i = 0; i < quarter.getNumSamples(); ++i)
        ASSERT_EQ(both.getSample(0, i), quarter.getSample(0, i)) << i;
}

TEST_F(PlaybackTest, BlockLengthChangeRestartsWithPassThroughThenOneSilentBlock)
{
    Set("speedh", 1.0f);
    int start = 0;
    PlayTone(3, start);

    playHead.info.setBpm(121.0); // 8th: 11900 samples, far outside the 5-sample threshold
    Touch();
    ASSERT_EQ(processor->captureA.getNumSamples(), 11900);
    const int until = NextBlockStart();
    const auto input = testsupport::Sine(tone, sampleRate, until + 2 * 11900, 0.5f);
    const auto out = Run(input);
    const float* x = out.getReadPointer(0);

    for (int i = 0; i < until; ++i)
        ASSERT_EQ(x[i], input.getSample(0, i)) << "pass-through at " << i;
    EXPECT_EQ(testsupport::Peak(x, until, until + 11900), 0.0f);
    EXPECT_NEAR(testsupport::Peak(x, until + 11900 + 500, until + 2 * 11900 - 500), 0.5f, 0.02f);
}

TEST(PlaybackGains, BlendWeightsCrossFadeAtConstantPower)
{
    for (bool quarter : {false, true})
    {
        const float full = quarter ? 0.5f : 0.707f;
        // Block start: stream A silent, stream B full; middle: the other way round.
        EXPECT_EQ(PlaybackGains::BlendWeight(PlaybackGains::EdgeDistance(0.0), quarter), 0.0f);
        EXPECT_EQ(PlaybackGains::BlendWeight(PlaybackGains::MiddleDistance(0.0), quarter), full);
        EXPECT_EQ(PlaybackGains::BlendWeight(PlaybackGains::EdgeDistance(0.5), quarter), full);
        EXPECT_EQ(PlaybackGains::BlendWeight(PlaybackGains::MiddleDistance(0.5), quarter), 0.0f);
        for (double f = 0.0; f < 1.0; f += 0.01)
        {
            const float a = PlaybackGains::BlendWeight(PlaybackGains::EdgeDistance(f), quarter);
            const float b = PlaybackGains::BlendWeight(PlaybackGains::MiddleDistance(f), quarter);
            EXPECT_NEAR(a * a + b * b, full * full, 1e-5f) << f;
        }
    }
}

TEST_F(PlaybackTest, BlendPlaysTheWholeBlockWithoutGaps)
{
    Set("speedh", 1.0f);
    Set("speedblend", 1.0f);
    int start = 0;
    const auto out = PlayTone(4, start);
    const float* x = out.getReadPointer(0);
    // Once both streams run, there is sound across the block boundaries too.
    for (int b = 2; b < 4; ++b)
    {
        const int s = start + b * block8th;
        EXPECT_GT(testsupport::Rms(x, s - 200, s + 200), 0.2);
        EXPECT_GT(testsupport::Rms(x, s + block8th / 2 - 200, s + block8th / 2 + 200), 0.2);
    }
    // After the restart stream A captured an empty block; stream B joins at the
    // middle with the half block written since the block start.
    EXPECT_EQ(testsupport::Peak(x, start, start + block8th / 2), 0.0f);
    EXPECT_GT(testsupport::Peak(x, start + block8th / 2, start + block8th), 0.2f);
}

TEST_F(PlaybackTest, QuarterSpeedSwitchedOnMidBlockStaysInsideTheStretchedBlock)
{
    Set("speedh", 1.0f);
    Set("speedblend", 1.0f);
    int start = 0;
    PlayTone(2, start);
    Run(testsupport::Sine(tone, sampleRate, block8th / 3, 0.5f));
    Set("speedq", 1.0f);
    const auto out = Run(testsupport::Sine(tone, sampleRate, 2 * block8th, 0.5f));
    EXPECT_TRUE(testsupport::AllFinite(out));
    EXPECT_LE(out.getMagnitude(0, out.getNumSamples()), 9.9f);
}

TEST_F(PlaybackTest, OutputIsLimitedTo9Point9AlsoDuringPassThrough)
{
    Set("speedh", 1.0f);
    const int until = NextBlockStart();
    ASSERT_GT(until, 10);
    juce::AudioBuffer<float> spike(2, 3 * block8th);
    spike.clear();
    spike.setSample(0, 5, 15.0f); // during pass-through
    spike.setSample(1, 5, -15.0f);
    for (int i = until + 100; i < until + 130; ++i) // captured, then played back
        spike.setSample(0, i, 15.0f);
    const auto out = Run(spike);
    EXPECT_EQ(out.getSample(0, 5), 9.9f);
    EXPECT_EQ(out.getSample(1, 5), -9.9f);
    EXPECT_LE(out.getMagnitude(0, 0, out.getNumSamples()), 9.9f);
    EXPECT_GT(out.getMagnitude(0, until + block8th, block8th), 1.0f);
}

TEST_F(PlaybackTest, EngineWithoutBuffersPassesThroughLimited)
{
    LumivexAudioProcessor fresh;
    fresh.setPlayConfigDetails(2, 2, sampleRate, hostBlock);
    fresh.prepareToPlay(sampleRate, hostBlock); // no play head: no block length, no block to play
    testsupport::SetParameter(fresh, "speedh", 1.0f);
    juce::AudioBuffer<float> in(2, 4);
    const float values[] = {0.25f, 12.0f, -11.0f, 0.0f};
    for (int i = 0; i < 4; ++i)
        in.setSample(0, i, values[i]), in.setSample(1, i, values[i]);
    juce::MidiBuffer midi;
    fresh.processBlock(in, midi);
    EXPECT_EQ(in.getSample(0, 0), 0.25f);
    EXPECT_EQ(in.getSample(0, 1), 9.9f);
    EXPECT_EQ(in.getSample(1, 2), -9.9f);
}
