// The processing frame: block calls turned into per-buffer and per-sample hooks.
#include "AudioProcessorVornell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using juce::AudioChannelSet;
using StereoSample = juce::AudioProcessorVornell::StereoSample;

// An effect that records every hook call and adds an offset, so write-back is visible.
class RecordingEffect : public juce::AudioProcessorVornell
{
public:
    explicit RecordingEffect(AudioChannelSet in = AudioChannelSet::stereo(),
                             AudioChannelSet out = AudioChannelSet::stereo())
        : AudioProcessorVornell(BusesProperties().withInput("Input", in, true).withOutput("Output", out, true))
    {
        // addParameter hands ownership to the processor, so the member is only a view that lives
        // as long as the effect. The default of 0.5 makes both 0.1 and 0.9 real changes in the
        // tests below.
        addParameter(parameter = new juce::AudioParameterFloat(juce::ParameterID("p", 0), "P", 0.0f, 1.0f, 0.5f));
    }

    const juce::String getName() const override { return "Recording"; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

    // Storing the number of pairs seen so far places the call among the samples: 0 means before
    // the first pair, 8 means between the eighth and the ninth.
    void PreCalculate() override { preCalculateAt.push_back(samplesSeen); }
    void ProcessPerBuffer(juce::AudioBuffer<float>&, int numSamples) override { perBuffer.push_back(numSamples); }
    StereoSample ProcessPerSample(StereoSample in) override
    {
        ++samplesSeen;
        // Long runs switch this off, or millions of pairs would be stored.
        if (keepInputs)
            inputs.push_back(in);
        // The two sides get different offsets, so swapped channels or a side written to the wrong
        // place cannot pass unnoticed.
        return {in.left + 100.0f, in.right + 200.0f};
    }

    juce::AudioParameterFloat* parameter = nullptr;
    std::vector<long> preCalculateAt;
    std::vector<int> perBuffer;
    std::vector<StereoSample> inputs;
    long samplesSeen = 0;
    bool keepInputs = true;
};

// The MIDI buffer is local and empty, so a test that needs to see MIDI afterwards must call
// processBlock itself.
void Process(juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);
}
} // namespace

TEST(Frame, StereoBlockCallsEachHookInOrder)
{
    RecordingEffect effect;
    juce::AudioBuffer<float> buffer(2, 512);
    for (int i = 0; i < 512; ++i)
    {
        // Ramps of opposite sign give each sample after the first a value of its own per channel,
        // so a shifted, repeated or swapped sample is caught.
        buffer.setSample(0, i, (float) i / 1000.0f);
        buffer.setSample(1, i, -(float) i / 1000.0f);
    }
    Process(effect, buffer);

    ASSERT_EQ(effect.perBuffer, std::vector<int>({512}));
    ASSERT_EQ(effect.inputs.size(), 512u);
    for (int i = 0; i < 512; ++i)
    {
        EXPECT_EQ(effect.inputs[(size_t) i].left, (float) i / 1000.0f);
        EXPECT_EQ(effect.inputs[(size_t) i].right, -(float) i / 1000.0f);
        EXPECT_EQ(buffer.getSample(0, i), (float) i / 1000.0f + 100.0f);
        EXPECT_EQ(buffer.getSample(1, i), -(float) i / 1000.0f + 200.0f);
    }
    // The flag starts set: one PreCalculate before the first pair, none in the next block.
    EXPECT_EQ(effect.preCalculateAt, std::vector<long>({0}));
    // A second block with no parameter change between must not add another entry to the record.
    buffer.clear();
    Process(effect, buffer);
    EXPECT_EQ(effect.preCalculateAt.size(), 1u);
}

TEST(Frame, InputIsLimitedBeforeTheHook)
{
    struct Case
    {
        float left, right, expectedLeft, expectedRight;
    };
    // The bounds differ by side: left is held between -30 and 20, right between -20 and 20. So -25
    // passes on the left and becomes -20 on the right.
    const Case cases[] = {
        {25.0f, 25.0f, 20.0f, 20.0f},
        {-25.0f, -25.0f, -25.0f, -20.0f},
        {-35.0f, -35.0f, -30.0f, -20.0f},
        {0.5f, -0.5f, 0.5f, -0.5f},
    };
    for (const auto& c : cases)
    {
        RecordingEffect effect;
        juce::AudioBuffer<float> buffer(2, 1);
        buffer.setSample(0, 0, c.left);
        buffer.setSample(1, 0, c.right);
        Process(effect, buffer);
        ASSERT_EQ(effect.inputs.size(), 1u);
        EXPECT_EQ(effect.inputs[0].left, c.expectedLeft) << c.left;
        EXPECT_EQ(effect.inputs[0].right, c.expectedRight) << c.right;
    }

    RecordingEffect effect;
    juce::AudioBuffer<float> buffer(2, 1);
    // NaN is not replaced by a limit; it reaches the hook on both sides.
    buffer.setSample(0, 0, std::nanf(""));
    buffer.setSample(1, 0, std::nanf(""));
    Process(effect, buffer);
    EXPECT_TRUE(std::isnan(effect.inputs[0].left));
    EXPECT_TRUE(std::isnan(effect.inputs[0].right));
}

TEST(Frame, MonoFeedsChannelZeroToBothSidesAndWritesOnlyLeft)
{
    RecordingEffect effect(AudioChannelSet::mono(), AudioChannelSet::mono());
    // The buffer has a single channel, so writing a right output would run past its channels.
    juce::AudioBuffer<float> buffer(1, 3);
    buffer.setSample(0, 0, 0.25f);
    buffer.setSample(0, 1, -0.5f);
    buffer.setSample(0, 2, 0.75f);
    Process(effect, buffer);
    ASSERT_EQ(effect.inputs.size(), 3u);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(effect.inputs[(size_t) i].left, effect.inputs[(size_t) i].right);
        // The offset of 100 shows that the left result was written; the right one would have added
        // 200.
        EXPECT_EQ(buffer.getSample(0, i), effect.inputs[(size_t) i].left + 100.0f);
    }
}

TEST(Frame, OutputChannelsWithoutInputAreZeroedBeforeTheHooks)
{
    RecordingEffect effect(AudioChannelSet::mono(), AudioChannelSet::stereo());
    juce::AudioBuffer<float> buffer(2, 4);
    buffer.clear();
    buffer.setSample(0, 0, 0.5f);
    for (int i = 0; i < 4; ++i)
        buffer.setSample(1, i, 9.0f); // garbage the host left in an output-only channel
    Process(effect, buffer);
    // If the stale channel were passed on, the right input would read 9 here.
    for (const auto& in : effect.inputs)
        EXPECT_EQ(in.right, 0.0f);
}

TEST(Frame, SeveralChangesBetweenTwoPairsCauseOnePreCalculate)
{
    RecordingEffect effect;
    effect.prepareToPlay(48000.0, 64);
    juce::AudioBuffer<float> buffer(2, 8);
    buffer.clear();
    // This block uses up the request that is set from the start. The record is then emptied, so
    // what follows comes from the two changes alone.
    Process(effect, buffer);
    effect.preCalculateAt.clear();

    effect.parameter->setValueNotifyingHost(0.1f);
    effect.parameter->setValueNotifyingHost(0.9f);
    Process(effect, buffer);
    // Both changes raise the same request before the block starts. The first block brought 8
    // pairs, so the single call is recorded at 8.
    EXPECT_EQ(effect.preCalculateAt, std::vector<long>({8}));
}

TEST(Frame, PreCalculateRecursEvery4194303Pairs)
{
    RecordingEffect effect;
    effect.keepInputs = false;
    juce::AudioBuffer<float> buffer(2, 65536);
    buffer.clear();
    // Two full periods plus 10 pairs reach the third call. The loop rounds up to 129 blocks, or
    // 8454144 pairs, which is still short of a third period at 12582909.
    const long total = 2L * 4194303L + 10L;
    for (long done = 0; done < total; done += 65536)
        Process(effect, buffer);
    // 4194303 is one less than 64 blocks of 65536, so the call falls on the last pair of a block.
    // The count must therefore carry over from block to block and act in the middle of one.
    EXPECT_EQ(effect.preCalculateAt, std::vector<long>({0, 4194303, 2 * 4194303}));
}

TEST(Frame, EmptyBlockCallsOnlyTheBufferHookAndKeepsTheRequest)
{
    RecordingEffect effect;
    juce::AudioBuffer<float> buffer(2, 0);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.5f), 0);
    effect.processBlock(buffer, midi);
    EXPECT_EQ(effect.perBuffer, std::vector<int>({0}));
    EXPECT_TRUE(effect.inputs.empty());
    // No pair was processed, so the request has to stay for the first real one; clearing it here
    // would let that pair run with values not yet calculated.
    EXPECT_TRUE(effect.parametersChanged.load());
    // The event must survive although the effect takes no MIDI.
    EXPECT_EQ(midi.getNumEvents(), 1);
}

TEST(Frame, BlockLongerThanTheCapIsProcessedInPieces)
{
    RecordingEffect effect;
    const int n = 600000;
    juce::AudioBuffer<float> buffer(2, n);
    for (int i = 0; i < n; ++i)
    {
        buffer.setSample(0, i, (float) (i % 1000) / 1000.0f);
        buffer.setSample(1, i, 0.0f);
    }
    Process(effect, buffer);

    // The cap is 524288 samples, which leaves 75712 for the second piece.
    EXPECT_EQ(effect.perBuffer, std::vector<int>({524288, n - 524288}));
    ASSERT_EQ(effect.samplesSeen, n);
    // The step of 997 shares no factor with the pattern's 1000, so the checks meet many different
    // values. They go past the first piece too, where a second piece that read or wrote from the
    // buffer's start would show.
    for (int i = 0; i < n; i += 997)
    {
        EXPECT_EQ(effect.inputs[(size_t) i].left, (float) (i % 1000) / 1000.0f);
        EXPECT_EQ(buffer.getSample(0, i), (float) (i % 1000) / 1000.0f + 100.0f);
    }
}

TEST(Frame, OversampledPathRunsTheHooksAtTheHigherRate)
{
    struct Case
    {
        int factor, prepared, block, expectedPerBuffer, expectedPairs;
    };
    // 256 * 4 = 1024 stays below the cap. 70000 * 8 = 560000 exceeds it: the buffer hook is called
    // once with 524288, while the sample hook still runs for all 560000 pairs.
    const Case cases[] = {
        {4, 256, 256, 1024, 1024},
        {8, 70000, 70000, 524288, 560000},
    };
    for (const auto& c : cases)
    {
        RecordingEffect effect;
        effect.keepInputs = false;
        // The factor goes in before prepareToPlay, so that preparation already sees it.
        effect.oversamplingFactor = c.factor;
        effect.prepareToPlay(48000.0, c.prepared);
        juce::AudioBuffer<float> buffer(2, c.block);
        buffer.clear();
        Process(effect, buffer);

        EXPECT_EQ(effect.perBuffer, std::vector<int>({c.expectedPerBuffer})) << c.factor;
        EXPECT_EQ(effect.samplesSeen, c.expectedPairs) << c.factor;
        ASSERT_NE(effect.oversampler, nullptr);
        // The resampling filters delay the signal, and the host can only line up other tracks if
        // that delay is reported.
        EXPECT_GT(effect.getLatencySamples(), 0);
        // The hook's offset comes back down-sampled: the output is no longer silent.
        EXPECT_GT(buffer.getMagnitude(0, 0, c.block), 10.0f);
    }
}

TEST(Frame, OversampledBlockLongerThanPreparedIsSplit)
{
    RecordingEffect effect;
    effect.keepInputs = false;
    effect.oversamplingFactor = 2;
    effect.prepareToPlay(48000.0, 100);
    juce::AudioBuffer<float> buffer(2, 250);
    buffer.clear();
    Process(effect, buffer);
    // At the host's rate the block splits into 100, 100 and 50, no piece longer than prepared. The
    // hook sees each doubled, and the short last piece is not padded, so the pairs add up to 500.
    EXPECT_EQ(effect.perBuffer, std::vector<int>({200, 200, 100}));
    EXPECT_EQ(effect.samplesSeen, 500);
}
