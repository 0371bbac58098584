// Malformed host calls: whatever a host does, the processor neither crashes nor
// corrupts its state, and the outcome is the documented one.
#include "EffectFixture.h"

#include <functional>
#include <limits>

#include "dsp/TempoGrid.h"

namespace
{
using testsupport::AllFinite;

// Turns on the emphasis, quarter speed and blending together, so that one run reaches as many
// paths as possible. "speedh" is left as it is: with "speedq" on, quarter speed wins.
void EveryModeOn(juce::AudioProcessor& p)
{
    for (const char* id : {"noise", "speedq", "speedblend"})
        testsupport::SetParameter(p, id, 1.0f);
    testsupport::SetParameter(p, "bloksize", 1.0f);
}
} // namespace

// Named for this file, so that --gtest_filter=HostileInputTest* selects its tests.
using HostileInputTest = EffectFixture;

TEST_F(HostileInputTest, OddBlockLengthsAreProcessed)
{
    EveryModeOn(*processor);
    juce::MidiBuffer midi;
    // At 48 kHz a bar at tempo 120 is 96000 samples, so the call of 600000 has to cross many block
    // boundaries inside one callback. The empty calls come first and between others, where they
    // must leave the state usable for the next one.
    for (int n : {0, 1, 1, 2, 600000, 3, 0, 4096})
    {
        auto input = testsupport::Sine(1000.0, sampleRate, n, 0.5f);
        processor->processBlock(input, midi);
        playHead.Advance(n, sampleRate);
        EXPECT_TRUE(AllFinite(input)) << n;
        // processBlock works in place, so "input" holds the output by now. 9.9 is the output
        // limit; an empty buffer has magnitude 0 and passes.
        EXPECT_LE(input.getMagnitude(0, n), 9.9f) << n;
    }
}

TEST_F(HostileInputTest, NanAndInfinityInput)
{
    EveryModeOn(*processor);
    auto input = testsupport::Sine(1000.0, sampleRate, 30000, 0.5f);
    // Opposite signs on the two channels exercise both the upper and the lower limit.
    input.setSample(0, 1000, std::numeric_limits<float>::infinity());
    input.setSample(1, 1000, -std::numeric_limits<float>::infinity());
    auto output = Run(input);
    EXPECT_TRUE(AllFinite(output)) << "infinities are limited like any loud sample";

    // A NaN passes through the frame as it is; it disturbs the output for at
    // most the blocks that captured it, then the engine is clean again.
    input = testsupport::Sine(1000.0, sampleRate, 60000, 0.5f);
    input.setSample(0, 200, std::nanf(""));
    output = Run(input);
    // Only the last 20000 samples are judged, since the NaN may legitimately show before them.
    // They begin 39800 samples after it, more than three blocks of an 8th (12000 samples each) at
    // tempo 120.
    juce::AudioBuffer<float> tail(2, 20000);
    for (int c = 0; c < 2; ++c)
        tail.copyFrom(c, 0, output, c, 40000, 20000);
    EXPECT_TRUE(AllFinite(tail));
    // The emphasis works from the previous input sample, so a NaN kept here would spoil the next
    // one. Left is the channel that received it.
    EXPECT_TRUE(std::isfinite(processor->previousInput.left));
}

TEST(HostileHost, ChannelCountsTheLayoutRefused)
{
    // A host that hands over more or fewer channels than the layout it set up.
    for (int channels : {0, 1, 3, 8})
    {
        LumivexAudioProcessor processor;
        lumivex::HostPlayHead playHead;
        processor.setPlayHead(&playHead);
        processor.setPlayConfigDetails(2, 2, 48000.0, 256);
        processor.prepareToPlay(48000.0, 256);
        testsupport::SetParameter(processor, "speedh", 1.0f);
        juce::MidiBuffer midi;
        for (int i = 0; i < 200; ++i)
        {
            auto buffer = testsupport::Sine(500.0, 48000.0, 256, 0.5f, channels);
            processor.processBlock(buffer, midi);
            ASSERT_TRUE(AllFinite(buffer)) << channels;
        }
        // Afterwards an ordinary stereo block is processed as usual.
        auto normal = testsupport::Sine(500.0, 48000.0, 256, 0.5f);
        processor.processBlock(normal, midi);
        EXPECT_TRUE(AllFinite(normal)) << channels;
        // An 8th at tempo 120 and 48 kHz: 24000 samples per quarter note, halved. The odd buffers
        // must not have changed the block length.
        EXPECT_EQ(processor.captureA.getNumSamples(), 12000) << channels;
    }
}

TEST(HostileHost, TransportOddities)
{
    struct Case
    {
        const char* what;
        std::function<void(lumivex::HostPlayHead&)> set;
    };
    const Case cases[] = {
        {"no time signature, no tempo, no position",
         [](auto& h)
         {
             // Empty braces make an empty Optional, so the host reports no value at all; that
             // differs from the reported tempo of 0 further down.
             h.info.setTimeSignature({});
             h.info.setBpm({});
             h.info.setPpqPosition({});
         }},
        {"0/0 time signature",
         [](auto& h) {
             h.info.setTimeSignature(juce::AudioPlayHead::TimeSignature{0, 0});
         }},
        {"tempo 0", [](auto& h) { h.info.setBpm(0.0); }},
        {"tempo 1000", [](auto& h) { h.info.setBpm(1000.0); }},
        {"tempo NaN", [](auto& h) { h.info.setBpm(std::nan("")); }},
        {"position NaN", [](auto& h) { h.info.setPpqPosition(std::nan("")); }},
        {"position -1e12", [](auto& h) { h.info.setPpqPosition(-1e12); }},
        {"no position at all", [](auto& h) { h.hasPosition = false; }},
    };
    for (const auto& c : cases)
    {
        // A new processor for each case, so that no state left by one oddity can affect the next.
        LumivexAudioProcessor processor;
        lumivex::HostPlayHead playHead;
        c.set(playHead);
        processor.setPlayHead(&playHead);
        processor.setPlayConfigDetails(2, 2, 48000.0, 256);
        processor.prepareToPlay(48000.0, 256);
        EveryModeOn(processor);
        const auto output =
            testsupport::Run(processor, playHead, testsupport::Sine(700.0, 48000.0, 30000, 0.5f), 256, 48000.0);
        EXPECT_TRUE(AllFinite(output)) << c.what;
        // Converting a NaN or a huge negative position to an integer could give a negative index
        // into the capture buffers.
        EXPECT_GE(processor.blockPosition, 0) << c.what;
    }
}

TEST_F(HostileInputTest, PositionJumpingBackwardsRealignsAndKeepsPlaying)
{
    EveryModeOn(*processor);
    // 480 samples hold exactly 30 periods of 3000 Hz at 48 kHz, so repeating the block gives a
    // continuous tone.
    const auto input = testsupport::Sine(3000.0, sampleRate, 480, 0.5f);
    juce::MidiBuffer midi;
    for (int i = 0; i < 500; ++i)
    {
        // Jumps before the first block and then every 37th. At tempo 120, 37 blocks advance 0.74
        // quarter notes against 3.7 back, so the position sinks further below each earlier one and
        // soon turns negative.
        if (i % 37 == 0)
            playHead.info.setPpqPosition(playHead.info.getPpqPosition().orFallback(0.0) - 3.7);
        auto block = input;
        processor->processBlock(block, midi);
        playHead.Advance(480, sampleRate);
        ASSERT_TRUE(AllFinite(block)) << i;
        // The added 1 allows the position to equal the block length, but not to pass it.
        ASSERT_LT(processor->blockPosition, processor->captureA.getNumSamples() + 1) << i;
    }
}

TEST(HostileHost, SampleRatesFromZeroToTenMegahertz)
{
    for (double rate : {0.0, 1.0, 999.0, 8000.0, 44100.0, 10e6, 1e11})
    {
        LumivexAudioProcessor processor;
        lumivex::HostPlayHead playHead;
        processor.setPlayHead(&playHead);
        processor.setPlayConfigDetails(2, 2, rate, 512);
        processor.prepareToPlay(rate, 512);
        EveryModeOn(processor);
        // The play head needs a positive rate to turn samples into a position, so 0 is replaced
        // for it alone; the processor was still prepared with 0.
        const auto output = testsupport::Run(processor, playHead, testsupport::Sine(100.0, 48000.0, 20000, 0.5f), 512,
                                             rate > 0.0 ? rate : 48000.0);
        EXPECT_TRUE(AllFinite(output)) << rate;
        // At 1e11 Hz a quarter note at tempo 120 is 5e10 samples, more than a 32-bit int holds, so
        // the length has to be bounded before it sizes a buffer.
        EXPECT_LE(processor.captureA.getNumSamples(), TempoGrid::maximumBlockLength) << rate;
    }
}
