// No single block call pays for the upsampling or the clearing of a whole
// captured block: the work is counted (input samples through the upsamplers,
// capture samples zeroed), not timed, so the bound holds on any machine.
#include "EffectFixture.h"
#include "TempoChanges.h"

#include <functional>

namespace
{
using testsupport::modes;

long long UpsampledSoFar(const LumivexAudioProcessor& p)
{
    return p.upsampler2xA->GetProcessedSamples() + p.upsampler4xA->GetProcessedSamples() +
           p.upsampler2xB->GetProcessedSamples() + p.upsampler4xB->GetProcessedSamples();
}

long long ZeroedSoFar(const LumivexAudioProcessor& p)
{
    return p.stretcherA.GetZeroedSamples() + p.stretcherB.GetZeroedSamples();
}

// Two streams, each at most its own share of the block plus a catch-up of the
// same size, plus one capture's remainder and one Advance of slack each.
long long Bound(int hostBlock)
{
    return 2LL * (2 * hostBlock + StreamStretcher::lag + 2 * StreamStretcher::advanceBudget);
}

// Two streams, each zeroing at most what it writes and what its stretcher
// reads in one block call, each rounded out to whole chunks at both ends.
long long ZeroingBound(int hostBlock) { return 2LL * (hostBlock + Bound(hostBlock) / 2 + 4 * LazyClear::chunkSize); }
} // namespace

class BoundedWorkTest : public EffectFixture
{
protected:
    struct Case
    {
        const char* name;
        int hostBlock;
        float blockSize; // "Block Size"
        double bpm;
        std::function<void(lumivex::HostPlayHead&)> beforeEachBlock; // what the host does before a block
    };

    // Plays `seconds` of steady input after a warm-up and checks every block call's work.
    void Check(const Case& c, const testsupport::Mode& mode, double seconds)
    {
        Prepare(sampleRate);
        testsupport::ApplyMode(*processor, mode);
        Set("bloksize", c.blockSize);
        playHead.info.setBpm(c.bpm);
        const auto input = testsupport::Sine(3100.0, sampleRate, (int) (seconds * sampleRate), 0.5f);

        lumivex::RenderHooks warmUp;
        warmUp.before = [&](const lumivex::BlockInfo&)
        {
            if (c.beforeEachBlock)
                c.beforeEachBlock(playHead);
        };
        // Past the restart, the pass-through and the silent block, and both streams' first captures.
        lumivex::RenderInBlocks(*processor, playHead, testsupport::Sine(3100.0, sampleRate, 3 * 96000, 0.5f),
                                {c.hostBlock}, sampleRate, warmUp);
        ASSERT_TRUE(processor->streamAReady && processor->streamBReady) << c.name;
        const int fullBefore = processor->stretcherA.GetFullCaptures() + processor->stretcherB.GetFullCaptures();

        long long worst = 0, before = 0;
        lumivex::RenderHooks hooks;
        hooks.before = [&](const lumivex::BlockInfo& block)
        {
            warmUp.before(block);
            before = UpsampledSoFar(*processor);
        };
        hooks.after = [&](const lumivex::BlockInfo&, double)
        { worst = std::max(worst, UpsampledSoFar(*processor) - before); };
        const long long total = UpsampledSoFar(*processor);
        lumivex::RenderInBlocks(*processor, playHead, input, {c.hostBlock}, sampleRate, hooks);

        EXPECT_GT(UpsampledSoFar(*processor), total) << c.name << " " << mode.name << ": the count must move";
        EXPECT_LE(worst, Bound(c.hostBlock)) << c.name << " " << mode.name;
        EXPECT_EQ(processor->stretcherA.GetFullCaptures() + processor->stretcherB.GetFullCaptures(), fullBefore)
            << c.name << " " << mode.name << ": no capture may upsample its block at once";
    }
};

TEST_F(BoundedWorkTest, SteadyPlaybackNeverUpsamplesAWholeBlockInOneCall)
{
    const auto loop = [](lumivex::HostPlayHead& head)
    {
        // A host loop from quarter note 4 to 8: its ends lie on the grid of every "Block Size".
        const double ppq = head.info.getPpqPosition().orFallback(0.0);
        if (ppq >= 8.0)
            head.info.setPpqPosition(ppq - 4.0);
    };
    const Case cases[] = {
        {"one-sample blocks", 1, 1.0f, 120.0, {}},
        {"64-sample blocks, bar", 64, 0.0f, 120.0, {}},
        {"480-sample blocks, 8th", 480, 0.75f, 120.0, {}},
        // Longer than 0.05 quarter notes: the grid re-aligns at every block.
        {"re-aligned at every block", 2048, 0.75f, 120.0, {}},
        // A block length that is not a whole number of samples: re-alignments move the position back.
        {"re-aligned, drifting", 2048, 1.0f, 123.7, {}},
        // The tempo slows just short of a resize: the grid's blocks are 5.9 samples longer than the
        // engine's, and each re-alignment moves the position back by about 4 samples.
        {"re-aligned, 5.9 samples short", 4096, 1.0f, 120.0,
         [](lumivex::HostPlayHead& head)
         {
             if (head.info.getPpqPosition().orFallback(0.0) > 4.0)
                 head.info.setBpm(720000.0 / 6005.9);
         }},
        {"grid-aligned host loop", 512, 1.0f, 120.0, loop},
        {"grid-aligned host loop, long blocks", 3000, 0.75f, 120.0, loop},
    };
    for (const auto& c : cases)
        for (const auto& mode : modes)
            if (mode.half > 0.0f || mode.quarter > 0.0f)
                Check(c, mode, c.hostBlock == 1 ? 2.0 : 6.0);
}

TEST_F(BoundedWorkTest, ACaptureRightAfterTheLastOneIsMendedNotRedone)
{
    // A re-alignment that moves the position back over a capture point makes
    // the stream capture again a few samples after its last capture.
    for (const char* speed : {"speedh", "speedq"})
    {
        Prepare(sampleRate);
        Set(speed, 1.0f);
        Set("speedblend", 1.0f);
        Set("bloksize", 0.75f);
        Run(testsupport::Sine(3100.0, sampleRate, 3 * 12000, 0.5f), 100);
        const int length = processor->captureA.getNumSamples();
        // Up to just past stream A's capture point...
        Run(testsupport::Sine(3100.0, sampleRate, length - processor->blockPosition % length + 3, 0.5f));
        ASSERT_EQ(processor->blockPosition, 3);
        // ...and back over it, as a re-alignment would.
        processor->blockPosition = length - 2;
        const auto before = UpsampledSoFar(*processor);
        const int mended = processor->stretcherA.GetMendedCaptures();
        Run(testsupport::Sine(3100.0, sampleRate, 8, 0.5f), 8);
        EXPECT_EQ(processor->stretcherA.GetMendedCaptures(), mended + 1) << speed;
        EXPECT_LT(UpsampledSoFar(*processor) - before, 400) << speed;
    }
}

TEST_F(BoundedWorkTest, TempoChangesNeverClearOrUpsampleAWholeBlockInOneCall)
{
    // Before, every restart cleared both capture buffers at once: megabytes at "bar", every few callbacks
    // of a ramp. Now a restart costs constant work and the buffers are zeroed as they are reached.
    juce::MidiBuffer midi;
    for (const auto& change : testsupport::TempoChanges())
        for (int block : {64, 512})
            for (const auto* mode : {&modes[2], &modes[5], &modes[6]}) // half, quarter with blend, everything
            {
                Prepare(sampleRate);
                testsupport::ApplyMode(*processor, *mode);
                Set("bloksize", change.blockSize);
                const auto input = testsupport::Sine(3100.0, sampleRate, block, 0.5f);
                juce::AudioBuffer<float> buffer(2, block);
                long long worstUpsampled = 0, worstZeroed = 0;
                const long long zeroedBefore = ZeroedSoFar(*processor);
                lumivex::BlockInfo info{0, 0, block};
                for (; info.start < change.seconds * 48000; info.start += block, ++info.index)
                {
                    change.beforeBlock(playHead, info);
                    if (info.index % std::max(1, 960 / block) == 0)
                        processor->ServeEngineMemory(); // the message thread's timer
                    buffer.makeCopyOf(input, true);
                    const long long upsampled = UpsampledSoFar(*processor), zeroed = ZeroedSoFar(*processor);
                    processor->processBlock(buffer, midi);
                    worstUpsampled = std::max(worstUpsampled, UpsampledSoFar(*processor) - upsampled);
                    worstZeroed = std::max(worstZeroed, ZeroedSoFar(*processor) - zeroed);
                    playHead.Advance(block, sampleRate);
                }
                const auto what = juce::String(change.name) + "/" + juce::String(block) + " " + mode->name;
                EXPECT_GT(ZeroedSoFar(*processor), zeroedBefore) << what << ": the count must move";
                EXPECT_LE(worstUpsampled, Bound(block)) << what;
                EXPECT_LE(worstZeroed, ZeroingBound(block)) << what;
            }
}
