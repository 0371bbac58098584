// The tempo grid: block lengths, buffer sizing, re-alignment, fallbacks.
#include "dsp/TempoGrid.h"
#include "EffectFixture.h"

#include <cstring>

namespace
{
constexpr float modeValue[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
} // namespace

// Named for this file, so that --gtest_filter=TempoGridTest* selects its tests.
using TempoGridTest = EffectFixture;

TEST_F(TempoGridTest, BlockLengthsForEveryModeAt120)
{
    const int expected[] = {96000, 48000, 24000, 12000, 6000};
    for (int mode = 0; mode < 5; ++mode)
    {
        Set("bloksize", modeValue[mode]);
        Touch();
        EXPECT_EQ(processor->blockLength, expected[mode]) << mode;
        EXPECT_EQ(processor->appliedBlockLength, expected[mode]) << mode;
        EXPECT_EQ(processor->captureA.getNumSamples(), expected[mode]);
        EXPECT_EQ(processor->captureB.getNumSamples(), expected[mode]);
        EXPECT_EQ(processor->captureA.getNumChannels(), 2);
    }
}

TEST_F(TempoGridTest, EveryTimeSignatureUsesTheSameQuarterNotes)
{
    struct Case
    {
        int numerator, denominator;
    };
    const Case cases[] = {{3, 4}, {6, 8}, {2, 4}, {12, 8}, {0, 0}, {7, 0}};
    Set("bloksize", modeValue[2]); // "4th"
    for (const auto& c : cases)
    {
        playHead.info.setTimeSignature(juce::AudioPlayHead::TimeSignature{c.numerator, c.denominator});
        Touch();
        EXPECT_EQ(processor->blockLength, 24000) << c.numerator << "/" << c.denominator;
    }
    Set("bloksize", modeValue[4]); // "16th" in 6/8
    Touch();
    EXPECT_EQ(processor->blockLength, 6000);
}

TEST_F(TempoGridTest, SmallTempoDriftKeepsTheBuffers)
{
    Set("bloksize", modeValue[2]);
    Touch();
    ASSERT_EQ(processor->appliedBlockLength, 24000);
    processor->streamAReady = true; // as if the engine were running

    playHead.info.setBpm(120.02);
    Touch();
    EXPECT_EQ(processor->blockLength, 23996);
    EXPECT_EQ(processor->appliedBlockLength, 24000);
    EXPECT_EQ(processor->captureA.getNumSamples(), 24000);
    EXPECT_TRUE(processor->streamAReady);

    playHead.info.setBpm(121.0);
    Touch();
    EXPECT_EQ(processor->blockLength, 23801);
    EXPECT_EQ(processor->appliedBlockLength, 23801);
    EXPECT_EQ(processor->captureA.getNumSamples(), 23801);
    EXPECT_FALSE(processor->streamAReady);
}

TEST(TempoGrid, FadeOffsetLaw)
{
    EXPECT_NEAR(TempoGrid::FadeOffsetSeconds(0.0f), 0.00010001f, 1e-9f);
    EXPECT_NEAR(TempoGrid::FadeOffsetSeconds(1.0f), 0.20001f, 1e-6f);
    EXPECT_NEAR(TempoGrid::FadeOffsetSeconds(0.31f), 0.00106f, 0.00001f);
}

TEST_F(TempoGridTest, BlockPositionFollowsTheSongPositionAndFadeOffset)
{
    // 8th blocks of 12000 samples; a fade offset of F seconds moves every block start F earlier.
    Set("xfade", 1.0f);
    playHead.info.setPpqPosition(10.25); // half-way into a block
    processor->prepareToPlay(sampleRate, hostBlock);
    const double phase = 0.5 + 0.20001 * 2.0;
    EXPECT_NEAR(processor->blockPosition, (int) (phase * 12000.0), 1);
}

TEST_F(TempoGridTest, PositionsBeforeZeroAreHandledAsThoseAfter)
{
    // A file's lead-in plays before bar 1, at negative positions: every mode, with and without Blend, gives
    // the same output from quarter note -12.25 as from 3.75, 16 quarter notes (a whole number of blocks of
    // every size) later.
    const auto input = testsupport::Sine(1500.0, sampleRate, 4 * 48000, 0.5f);
    for (const float mode : modeValue)
        for (const char* slowed : {"speedh", "speedq"})
            for (const float blend : {0.0f, 1.0f})
            {
                juce::AudioBuffer<float> outputs[2];
                for (int run = 0; run < 2; ++run)
                {
                    Prepare(sampleRate);
                    Set(slowed, 1.0f);
                    Set("speedblend", blend);
                    Set("bloksize", mode);
                    playHead.info.setPpqPosition(run == 0 ? -12.25 : 3.75);
                    Touch();
                    outputs[run] = Run(input);
                }
                for (int c = 0; c < 2; ++c)
                    EXPECT_EQ(std::memcmp(outputs[0].getReadPointer(c), outputs[1].getReadPointer(c),
                                          sizeof(float) * (size_t) input.getNumSamples()),
                              0)
                        << slowed << " mode " << mode << " blend " << blend;
                EXPECT_GT(outputs[0].getMagnitude(0, input.getNumSamples()), 0.1f) << "it played";
            }
}

TEST_F(TempoGridTest, PrepareToPlayRealignsEvenWhenStopped)
{
    playHead.info.setIsPlaying(false);
    playHead.info.setPpqPosition(0.25);
    processor->blockPosition = 1234;
    processor->prepareToPlay(sampleRate, hostBlock);
    // Worked out by hand. The default Fade Offset (0.31) is F = exp(0.31 x 7.60085 - 9.21024) = 1.05525 ms;
    // at 120 per minute, "8th" blocks of 12000 samples, quarter note 0.25 is at phase
    // 0.25 / 0.5 + F x 2 = 0.50211, sample 6025 of its block.
    EXPECT_EQ(processor->blockPosition, 6025);
}

TEST_F(TempoGridTest, PositionJumpsRealignOnlyWhilePlaying)
{
    // From quarter note 8 to 8 + jump. Where the engine goes when it realigns, worked out by hand as above:
    // phase = (8 + jump) / 0.5 + 0.00211, less its whole blocks, times 12000.
    struct Case
    {
        bool playing, recording;
        double jump;
        bool realigns;
        int position;
    };
    const Case cases[] = {
        {true, false, 1.0, true, 25},   {false, true, 0.06, true, 1465}, {true, false, -3.0, true, 25},
        {true, false, 0.04, false, 77}, {false, false, 1.0, false, 77},
    };
    for (const auto& c : cases)
    {
        playHead.info.setIsPlaying(c.playing);
        playHead.info.setIsRecording(c.recording);
        playHead.info.setPpqPosition(8.0);
        Touch();
        playHead.info.setPpqPosition(8.0 + c.jump);
        processor->blockPosition = 77;
        Touch();
        EXPECT_EQ(processor->blockPosition, c.position) << c.jump << (c.realigns ? " realigns" : " stays");
    }
}

TEST_F(TempoGridTest, StartingToPlayRealignsWhereTheHostStood)
{
    // Stopped at quarter note 8: the engine keeps cycling and drifts off the grid.
    playHead.info.setIsPlaying(false);
    playHead.info.setPpqPosition(8.0);
    Touch();
    processor->blockPosition = 77;
    Touch();
    EXPECT_EQ(processor->blockPosition, 77);

    playHead.info.setIsPlaying(true); // play from the same position
    Touch();
    EXPECT_EQ(processor->blockPosition, 25); // 8 / 0.5 + 0.00211: 25 samples into a block

    processor->blockPosition = 78; // still playing, no jump: left alone
    Touch();
    EXPECT_EQ(processor->blockPosition, 78);
}

TEST_F(TempoGridTest, EditorRequestRealignsAtTheNextBlock)
{
    playHead.info.setIsPlaying(false);
    Touch();
    processor->blockPosition = 77;
    processor->resyncRequested = true;
    Touch();
    EXPECT_EQ(processor->blockPosition, 25); // quarter note 0: 0 / 0.5 + 0.00211
    EXPECT_FALSE(processor->resyncRequested.load());
}

TEST(TempoFallbacks, MissingHostInformation)
{
    struct Case
    {
        const char* what;
        bool playHead, position, tempo;
        double bpm, rate;
        int expectedLength;
    };
    const Case cases[] = {
        {"no play head", false, true, true, 120, 48000, 0},
        {"no position", true, false, true, 120, 48000, 0},
        {"no tempo", true, true, false, 0, 48000, 12000},
        {"tempo 0", true, true, true, 0, 48000, 12000},
        {"negative tempo", true, true, true, -60, 48000, 12000},
        {"tempo 1000", true, true, true, 1000, 48000, 1440},
        {"sample rate 0", true, true, true, 120, 0, 24000},
        {"sample rate 1e11", true, true, true, 120, 1e11, 24000},
        {"sample rate 10 MHz", true, true, true, 120, 10e6, TempoGrid::maximumBlockLength},
        {"tempo 1", true, true, true, 1, 48000, TempoGrid::maximumBlockLength},
    };
    for (const auto& c : cases)
    {
        LumivexAudioProcessor processor;
        lumivex::HostPlayHead head;
        head.hasPosition = c.position;
        if (c.tempo)
            head.info.setBpm(c.bpm);
        else
            head.info.setBpm({});
        processor.setPlayConfigDetails(2, 2, c.rate, 64);
        if (c.playHead)
            processor.setPlayHead(&head);
        processor.prepareToPlay(c.rate, 64);

        EXPECT_EQ(processor.blockLength, c.expectedLength) << c.what;
        EXPECT_EQ(processor.captureA.getNumSamples(), c.expectedLength) << c.what;

        // Whatever the host gave, audio still flows without a crash.
        testsupport::SetParameter(processor, "speedh", 1.0f);
        auto input = testsupport::Sine(1000.0, 48000.0, 4096, 0.5f);
        const auto output = testsupport::Run(processor, head, input, 512, 48000.0);
        ASSERT_TRUE(testsupport::AllFinite(output)) << c.what;
        if (c.expectedLength == 0)
        {
            EXPECT_EQ(output.getSample(0, 100), input.getSample(0, 100)) << c.what << ": passes through";
        }
    }
}
