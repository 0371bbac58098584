// lumivex-render, run as a user runs it, on the built module.
#include "ChildProcessRun.h"
#include "Signals.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

namespace
{
const juce::String tool = LUMIVEX_RENDER_TOOL;
const juce::String bundle = juce::File(LUMIVEX_VST3_BUNDLE).getFullPathName();

testsupport::ProcessOutcome RunTool(juce::StringArray args)
{
    args.insert(0, tool);
    return testsupport::RunProcess(args, 120000);
}

juce::AudioBuffer<float> ReadWav(const juce::File& file, double& sampleRate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    juce::AudioBuffer<float> audio;
    if (reader == nullptr)
        return audio;
    sampleRate = reader->sampleRate;
    audio.setSize((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

// Frequency of the strongest peak between `low` and `high` Hz in a stretch of audio.
double PeakFrequency(const juce::AudioBuffer<float>& audio, int from, double sampleRate, double low, double high)
{
    constexpr int order = 15, size = 1 << order;
    juce::dsp::FFT fft(order);
    std::vector<float> data(2 * size, 0.0f);
    for (int i = 0; i < size && from + i < audio.getNumSamples(); ++i)
        data[(size_t) i] = audio.getSample(0, from + i) *
                           (0.5f - 0.5f * std::cos(juce::MathConstants<float>::twoPi * (float) i / size));
    fft.performFrequencyOnlyForwardTransform(data.data());
    int best = 0;
    for (int bin = (int) (low / sampleRate * size); bin < (int) (high / sampleRate * size); ++bin)
        if (data[(size_t) bin] > data[(size_t) best] || best == 0)
            best = bin;
    return best * sampleRate / size;
}

class RenderTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }
    juce::File In(const char* name) const { return folder.getChildFile(name); }

    const juce::File folder = juce::File::createTempFile("lumivex-render-test");
};
} // namespace

TEST_F(RenderTest, DemoAtHalfSpeedShowsTheToneAnOctaveDown)
{
    const auto wav = In("demo.wav");
    const auto result = RunTool({"--plugin", bundle, "-o", wav.getFullPathName(), "--set", "speedh=on", "--set",
                                 "Block Size=4th", "--bpm", "120"});
    ASSERT_TRUE(result.ExitedWith(0)) << result.Describe();
    EXPECT_TRUE(wav.withFileExtension("png").existsAsFile());

    double rate = 0.0;
    const auto audio = ReadWav(wav, rate);
    ASSERT_EQ(rate, 48000.0);
    ASSERT_EQ(audio.getNumSamples(), 8 * 48000);
    // Demo tone at 3 kHz; in the slowed output the strongest content near it is at 1.5 kHz.
    EXPECT_NEAR(PeakFrequency(audio, 3 * 48000, rate, 500.0, 5000.0), 1500.0, 10.0);
}

TEST_F(RenderTest, GeneratedFileInQuarterSpeedAndAnotherTransport)
{
    const auto input = In("tone.wav");
    {
        auto tone = testsupport::Sine(8000.0, 44100.0, 5 * 44100, 0.4f, 1);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::FileOutputStream(input), 44100.0, 1, 16, {}, 0));
        ASSERT_NE(writer, nullptr);
        writer->writeFromAudioSampleBuffer(tone, 0, tone.getNumSamples());
    }
    const auto output = In("tone-out.wav");
    const auto result = RunTool({input.getFullPathName(), "--plugin", bundle, "-o", output.getFullPathName(), "--set",
                                 "speedq=1", "--set", "xfade=0.0", "--bpm", "90", "--time-signature", "6/8", "--start",
                                 "3.5", "--block", "100", "--quiet"});
    ASSERT_TRUE(result.ExitedWith(0)) << result.Describe();
    double rate = 0.0;
    const auto audio = ReadWav(output, rate);
    ASSERT_EQ(rate, 44100.0);
    EXPECT_EQ(audio.getNumChannels(), 2);
    EXPECT_NEAR(PeakFrequency(audio, 3 * 44100, rate, 500.0, 15000.0), 2000.0, 10.0);
}

TEST_F(RenderTest, MistakesGiveClearErrorsAndLeaveNothingBehind)
{
    const auto output = In("never.wav");
    struct Case
    {
        juce::StringArray args;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        {{In("missing.wav").getFullPathName()}, 1, "no such file"},
        {{In("readme.wav").getFullPathName()}, 1, "not a WAV or FLAC file"},
        {{"--set", "volume=1"}, 2, "unknown parameter"},
        {{"--set", "speedh=maybe"}, 2, "bad value"},
        {{"--set", "xfade=1.5"}, 2, "bad value"},
        {{"--bpm", "fast"}, 2, "--bpm"},
        {{"--block", "0"}, 2, "--block"},
        {{"--time-signature", "3-4"}, 2, "--time-signature"},
        {{"--frobnicate", "1"}, 2, "unknown option"},
        {{"--plugin", In("nothing.vst3").getFullPathName()}, 1, "cannot load the module"},
    };
    In("readme.wav").replaceWithText("this is not audio");
    for (const auto& c : cases)
    {
        auto args = c.args;
        if (!args.contains("--plugin"))
            args.addArray({"--plugin", bundle});
        args.addArray({"-o", output.getFullPathName()});
        const auto result = RunTool(args);
        EXPECT_TRUE(result.ExitedWith(c.exitCode)) << args.joinIntoString(" ") << "\n" << result.Describe();
        EXPECT_TRUE(result.output.contains(c.message)) << result.output;
        EXPECT_FALSE(output.exists());
        EXPECT_FALSE(output.withFileExtension("png").exists());
        EXPECT_FALSE(output.getSiblingFile("never.wav.partial").exists());
    }
}
