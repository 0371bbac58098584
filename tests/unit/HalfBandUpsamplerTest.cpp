// Our upsampler against JUCE's, bit for bit: the engine's output depends on it.
#include "dsp/HalfBandUpsampler.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <cstring>
#include <limits>

namespace
{
using Oversampler = juce::dsp::Oversampling<float>;

// Music-like noise with the values that break careless arithmetic mixed in:
// subnormals, exact zeros of both signs, huge values whose doubling overflows.
juce::AudioBuffer<float> Awkward(int n, int seed)
{
    juce::AudioBuffer<float> audio(2, n);
    juce::Random random(seed);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
        {
            float x = random.nextFloat() * 2.0f - 1.0f;
            switch (random.nextInt(200))
            {
            case 0:
                x = 1.0e-40f;
                break;
            case 1:
                x = -3.0e-39f;
                break;
            case 2:
                x = -0.0f;
                break;
            case 3:
                x = 0.0f;
                break;
            case 4:
                x = 2.5e38f;
                break;
            case 5:
                x = 1.0e30f;
                break;
            default:
                break;
            }
            audio.setSample(c, i, x);
        }
    return audio;
}

bool SameBits(const float* a, const float* b, size_t n) { return std::memcmp(a, b, n * sizeof(float)) == 0; }

struct Pair
{
    explicit Pair(int stages)
        : ours(stages), juce(2, (size_t) stages, Oversampler::filterHalfBandFIREquiripple, false, false)
    {
        juce.initProcessing(4096);
    }

    // Upsamples the same stretch with both and says whether every output bit agrees.
    ::testing::AssertionResult Agree(const juce::AudioBuffer<float>& input, int from, int n)
    {
        const int factor = ours.GetFactor();
        juce::AudioBuffer<float> mine(2, factor * n);
        const float* in[2] = {input.getReadPointer(0, from), input.getReadPointer(1, from)};
        ours.Process(in, 2, n, mine.getArrayOfWritePointers());
        const auto theirs = juce.processSamplesUp(juce::dsp::AudioBlock<const float>(in, 2, 0, (size_t) n));
        for (int c = 0; c < 2; ++c)
            if (!SameBits(mine.getReadPointer(c), theirs.getChannelPointer((size_t) c), (size_t) (factor * n)))
                return ::testing::AssertionFailure()
                       << "channel " << c << " differs in the block at " << from << " of " << n << " samples";
        return ::testing::AssertionSuccess();
    }

    HalfBandUpsampler ours;
    Oversampler juce;
};
} // namespace

TEST(HalfBandUpsampler, UsesJucesDesignedFilters)
{
    int taps = 0;
    HalfBandUpsampler::DesignedCoefficients(0, taps);
    EXPECT_EQ(taps, 75); // transition 0.06, -70 dB
    HalfBandUpsampler::DesignedCoefficients(1, taps);
    EXPECT_EQ(taps, 35); // transition 0.12, -62 dB
    EXPECT_EQ(HalfBandUpsampler(1).GetFactor(), 2);
    EXPECT_EQ(HalfBandUpsampler(2).GetFactor(), 4);
}

TEST(HalfBandUpsampler, BitIdenticalToJuceOverBlocksOfAnyLengthAndAcrossResetsOnEveryPath)
{
    using HalfBandKernels::Path;
    const auto input = Awkward(200000, 3);
    for (const Path path : {Path::scalar, Path::sse2, Path::avx2, Path::neon})
    {
        if (!HalfBandKernels::Supported(path))
        {
            std::printf("[ skipped  ] the %s path: this processor does not have it\n", HalfBandKernels::Name(path));
            continue;
        }
        for (const bool flushDenormals : {false, true})
            for (int stages : {1, 2})
            {
                SCOPED_TRACE(HalfBandKernels::Name(path));
                // The audio thread runs with denormals flushed; other callers may not.
                std::unique_ptr<juce::ScopedNoDenormals> noDenormals;
                if (flushDenormals)
                    noDenormals = std::make_unique<juce::ScopedNoDenormals>();
                Pair pair(stages);
                pair.ours.SetPath(path);
                int from = 0, index = 0;
                for (int n : {1, 7, 63, 1000 / 3, 1000, 64, 65, 4096, 2, 129})
                {
                    ASSERT_TRUE(pair.Agree(input, from, n)) << "stages " << stages << ", flush " << flushDenormals;
                    from += n;
                    if (++index == 6)
                    {
                        pair.ours.Reset();
                        pair.juce.reset();
                    }
                }
                // A long run in odd blocks, long after the last reset.
                for (int n = 1; from + n < input.getNumSamples(); from += n, n = (n * 7 + 3) % 3000 + 1)
                    ASSERT_TRUE(pair.Agree(input, from, n)) << "stages " << stages << ", flush " << flushDenormals;
            }
    }
}

TEST(HalfBandUpsampler, RestoredStateRepeatsTheOutputAndRebuiltStateContinuesIt)
{
    const auto input = Awkward(20000, 7);
    for (int stages : {1, 2})
    {
        HalfBandUpsampler upsampler(stages);
        const int factor = upsampler.GetFactor();
        const float* in[2] = {input.getReadPointer(0), input.getReadPointer(1)};

        // The whole signal at once: the reference.
        juce::AudioBuffer<float> whole(2, factor * input.getNumSamples());
        upsampler.Process(in, 2, input.getNumSamples(), whole.getArrayOfWritePointers());

        // Save, process, restore, process again: the same output twice.
        upsampler.Reset();
        juce::AudioBuffer<float> first(2, factor * 5000), again(2, factor * 5000);
        upsampler.Process(in, 2, 3000, first.getArrayOfWritePointers());
        HalfBandUpsampler::State saved;
        upsampler.Save(saved);
        const float* later[2] = {in[0] + 3000, in[1] + 3000};
        upsampler.Process(later, 2, 5000, first.getArrayOfWritePointers());
        upsampler.Restore(saved);
        upsampler.Process(later, 2, 5000, again.getArrayOfWritePointers());
        for (int c = 0; c < 2; ++c)
            EXPECT_TRUE(SameBits(first.getReadPointer(c), again.getReadPointer(c), (size_t) (factor * 5000)));

        // Rebuilt from the samples before a position, the filters go on exactly as if they had run up to it.
        for (int end : {upsampler.GetHistoryLength(), 777, 12345})
        {
            upsampler.Reset();
            upsampler.Process(in, 2, 10, again.getArrayOfWritePointers()); // a state that must not matter
            upsampler.Rebuild(in, 2, end);
            const float* rest[2] = {in[0] + end, in[1] + end};
            juce::AudioBuffer<float> continued(2, factor * 2000);
            upsampler.Process(rest, 2, 2000, continued.getArrayOfWritePointers());
            for (int c = 0; c < 2; ++c)
                EXPECT_TRUE(SameBits(continued.getReadPointer(c), whole.getReadPointer(c, factor * end),
                                     (size_t) (factor * 2000)))
                    << "stages " << stages << ", rebuilt at " << end;
        }
    }
}

TEST(HalfBandUpsampler, SilenceFromClearedFiltersIsPositiveZeroAndLeavesThemCleared)
{
    // The engine does not upsample a stream's first capture after a restart (an empty buffer): it takes
    // the result to be +0.0 throughout, with the filters still cleared. Every path must agree, to the
    // sign of each zero, after a loud signal and a reset.
    using HalfBandKernels::Path;
    const auto loud = Awkward(3000, 11);
    juce::AudioBuffer<float> silence(2, 5000);
    silence.clear();
    for (const Path path : {Path::scalar, Path::sse2, Path::avx2, Path::neon})
    {
        if (!HalfBandKernels::Supported(path))
            continue;
        for (int stages : {1, 2})
        {
            HalfBandUpsampler upsampler(stages);
            upsampler.SetPath(path);
            const int factor = upsampler.GetFactor();
            juce::AudioBuffer<float> out(2, factor * 5000);
            upsampler.Process(loud.getArrayOfReadPointers(), 2, 3000, out.getArrayOfWritePointers());
            upsampler.Reset();
            HalfBandUpsampler::State cleared;
            upsampler.Save(cleared);
            for (int n : {1, 63, 4936}) // in odd pieces, as the engine's stretcher calls it
            {
                for (int c = 0; c < 2; ++c)
                    juce::FloatVectorOperations::fill(out.getWritePointer(c), 7.0f, out.getNumSamples());
                const float* in[2] = {silence.getReadPointer(0), silence.getReadPointer(1)};
                upsampler.Process(in, 2, n, out.getArrayOfWritePointers());
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < factor * n; ++i)
                    {
                        juce::uint32 bits;
                        const float x = out.getSample(c, i);
                        std::memcpy(&bits, &x, sizeof(bits));
                        ASSERT_EQ(bits, 0u) << HalfBandKernels::Name(path) << ", stages " << stages << ", " << i;
                    }
            }
            HalfBandUpsampler::State after;
            upsampler.Save(after);
            EXPECT_EQ(std::memcmp(&after, &cleared, sizeof(after)), 0)
                << HalfBandKernels::Name(path) << ", stages " << stages;
        }
    }
}
