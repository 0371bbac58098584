// Every mode's output, bit for bit, against a rendering stored before the
// engine's per-sample path was optimised. The reference holds a hash per
// stretch of 4096 samples, so a mismatch is located without storing audio.
//
// To record a new reference (only after a deliberate change of the sound):
//   LUMIVEX_WRITE_REFERENCE=1 ./lumivex_tests --gtest_filter='ReferenceRendering.*'
#include "EffectFixture.h"

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace
{
using testsupport::Mode;
using testsupport::modes;
constexpr int chunk = 4096;
const juce::File referenceFile = juce::File(LUMIVEX_TEST_DATA).getChildFile("reference-hashes.txt");

juce::uint64 Fnv1a(const juce::AudioBuffer<float>& audio, int from, int to)
{
    juce::uint64 hash = 14695981039346656037ull;
    for (int i = from; i < to; ++i)
        for (int c = 0; c < audio.getNumChannels(); ++c)
        {
            juce::uint32 bits;
            const float x = audio.getSample(c, i);
            std::memcpy(&bits, &x, sizeof(bits));
            for (int b = 0; b < 4; ++b)
                hash = (hash ^ ((bits >> (8 * b)) & 0xffu)) * 1099511628211ull;
        }
    return hash;
}

// A signal with something for every path: tone, sweep, hiss, clicks, a loud spike.
juce::AudioBuffer<float> TestSignal(int n)
{
    juce::AudioBuffer<float> audio(2, n);
    juce::Random random(99);
    for (int i = 0; i < n; ++i)
    {
        const double t = i / 48000.0;
        const double base = 0.3 * std::sin(2.0 * juce::MathConstants<double>::pi * 2500.0 * t) +
                            0.1 * std::sin(2.0 * juce::MathConstants<double>::pi * (7000.0 + 3000.0 * t) * t);
        audio.setSample(0, i, (float) base + 0.01f * random.nextFloat() + (i % 9000 == 17 ? 0.7f : 0.0f));
        audio.setSample(1, i, (float) -base + 0.01f * random.nextFloat() + (i == 30001 ? 12.0f : 0.0f));
    }
    return audio;
}
} // namespace

class ReferenceRendering : public EffectFixture
{
protected:
    // Two seconds in odd host blocks, with a tempo drift, a tempo change, a
    // position jump and a block size change along the way.
    juce::AudioBuffer<float> Render(const Mode& mode)
    {
        Prepare(sampleRate);
        testsupport::ApplyMode(*processor, mode);
        Set("bloksize", 1.0f); // "16th": 6000 samples, many blocks
        const auto input = TestSignal(96000);
        juce::AudioBuffer<float> output(2, input.getNumSamples());
        juce::AudioBuffer<float> block(2, 333);
        juce::MidiBuffer midi;
        for (int start = 0, index = 0; start < input.getNumSamples(); start += 333, ++index)
        {
            if (index == 60)
                playHead.info.setBpm(120.01);
            if (index == 120)
                playHead.info.setBpm(125.0);
            if (index == 180)
                playHead.info.setPpqPosition(playHead.info.getPpqPosition().orFallback(0.0) + 1.3);
            if (index == 220)
                Set("bloksize", 0.75f);
            const int n = juce::jmin(333, input.getNumSamples() - start);
            block.setSize(2, n, false, false, true);
            for (int c = 0; c < 2; ++c)
                block.copyFrom(c, 0, input, c, start, n);
            processor->processBlock(block, midi);
            playHead.Advance(n, sampleRate);
            for (int c = 0; c < 2; ++c)
                output.copyFrom(c, start, block, c, 0, n);
        }
        return output;
    }
};

TEST_F(ReferenceRendering, EveryModeIsBitIdenticalToTheReference)
{
    std::ostringstream rendered;
    for (const auto& mode : modes)
    {
        const auto output = Render(mode);
        for (int from = 0; from < output.getNumSamples(); from += chunk)
            rendered << mode.name << " " << from << " " << std::hex
                     << Fnv1a(output, from, juce::jmin(from + chunk, output.getNumSamples())) << std::dec << "\n";
    }

    if (juce::SystemStats::getEnvironmentVariable("LUMIVEX_WRITE_REFERENCE", {}) == "1")
    {
        ASSERT_TRUE(referenceFile.replaceWithText(rendered.str()));
        GTEST_SKIP() << "reference written to " << referenceFile.getFullPathName();
    }

    ASSERT_TRUE(referenceFile.existsAsFile()) << referenceFile.getFullPathName();
    juce::StringArray expected, actual;
    expected.addLines(referenceFile.loadFileAsString());
    actual.addLines(rendered.str());
    expected.removeEmptyStrings();
    actual.removeEmptyStrings();
    ASSERT_EQ(actual.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(actual[i], expected[i]) << "mode and first sample of the stretch that differs";
}
