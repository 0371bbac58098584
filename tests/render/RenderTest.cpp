// lumivex-render, run as a user runs it, on the built module.
#include "ChildProcessRun.h"
#include "Signals.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <cstring>

namespace
{
const juce::String tool = LUMIVEX_RENDER_TOOL;
const juce::String bundle = juce::File(LUMIVEX_VST3_BUNDLE).getFullPathName();

// Takes the arguments by value, so putting the tool's path in front leaves the caller's array as
// it was.
testsupport::ProcessOutcome RunTool(juce::StringArray args)
{
    args.insert(0, tool);
    return testsupport::RunProcess(args, 120000);
}

// Reads the whole file into memory as float. Where no reader can be made, the buffer comes back
// empty and `sampleRate` is left untouched; callers start it at 0.0, so their check of the rate
// fails before any sample is looked at.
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
    // 32768 samples a transform: bins are about 1.46 Hz apart at 48 kHz and 1.35 Hz at 44.1 kHz,
    // well inside the 10 Hz the tests allow.
    constexpr int order = 15, size = 1 << order;
    juce::dsp::FFT fft(order);
    // Twice the transform's size, because JUCE's frequency-only transform uses the second half as
    // working space. The zeros also stand in for samples past the end of a short stretch.
    std::vector<float> data(2 * size, 0.0f);
    // A Hann window fades both ends of the stretch, so that a tone that doesn't fit a whole number
    // of cycles leaks less into distant bins.
    for (int i = 0; i < size && from + i < audio.getNumSamples(); ++i)
        data[(size_t) i] = audio.getSample(0, from + i) *
                           (0.5f - 0.5f * std::cos(juce::MathConstants<float>::twoPi * (float) i / size));
    fft.performFrequencyOnlyForwardTransform(data.data());
    int best = 0;
    // The upper bin is excluded: 500 to 5000 Hz at 48 kHz searches bins 341 to 3412. `best` starts
    // at 0, outside that range, so the first bin searched replaces it whatever its level;
    // otherwise a strong bin 0 could win. `low` has to lie above the first bin for this to hold.
    for (int bin = (int) (low / sampleRate * size); bin < (int) (high / sampleRate * size); ++bin)
        if (data[(size_t) bin] > data[(size_t) best] || best == 0)
            best = bin;
    // Bin 1024 at 48 kHz is 1024 * 48000 / 32768 = 1500 Hz exactly. A 2000 Hz tone at 44.1 kHz
    // lands in bin 1486, read as about 1999.9 Hz.
    return best * sampleRate / size;
}

// GoogleTest builds a new fixture for each test, so each has a folder of its own, made before its
// body and deleted with all it holds afterwards.
class RenderTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }
    // An empty name gives the folder itself, which the case of a folder passed as input relies on.
    juce::File In(const char* name) const { return folder.getChildFile(name); }

    // Cuts a WAV file short: `bytes` of its data are left, its header is unchanged.
    static bool CutData(const juce::File& file, int bytes)
    {
        juce::MemoryBlock whole;
        file.loadFileAsData(whole);
        // The search starts after the 12 bytes of RIFF tag, size and WAVE tag. What is kept is
        // everything up to the data chunk, its 8 bytes of tag and size, and `bytes` of samples, so
        // `bytes` must not exceed the data there is. False means that no data chunk was found or
        // the file could not be written.
        for (size_t i = 12; i + 8 <= whole.getSize(); ++i)
            if (std::memcmp(whole.begin() + i, "data", 4) == 0)
                return file.replaceWithData(whole.getData(), i + 8 + (size_t) bytes);
        return false;
    }

    // A WAV file of an 8 kHz tone: on every channel, or on `toneChannel` (counted from 0) only.
    juce::File WriteFile(const char* name, int channels, int bits, double rate, double seconds,
                         int toneChannel = -1) const
    {
        // The tone is made on every channel first, then silenced on all but the chosen one; the
        // default of -1 silences none.
        auto audio = testsupport::Sine(8000.0, rate, (int) (seconds * rate), 0.4f, channels);
        for (int c = 0; c < channels; ++c)
            if (toneChannel >= 0 && c != toneChannel)
                audio.clear(c, 0, audio.getNumSamples());
        return testsupport::WriteWav(In(name), audio, rate, bits);
    }

    // Only a free name at this point: the folder exists once SetUp has run.
    const juce::File folder = juce::File::createTempFile("lumivex-render-test");
};
} // namespace

// With no input named, the tool renders its own demo, 8 seconds at 48 kHz, and puts a picture
// beside the WAV file under the same name.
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

// A quarter of the 8 kHz tone is 2 kHz. The search goes up to 15 kHz, so a tone left at its own
// pitch would be found at 8 kHz and fail the test.
TEST_F(RenderTest, GeneratedFileInQuarterSpeedAndAnotherTransport)
{
    const auto input = WriteFile("tone.wav", 1, 16, 44100.0, 5.0);
    const auto output = In("tone-out.wav");
    const auto result = RunTool({input.getFullPathName(), "--plugin", bundle, "-o", output.getFullPathName(), "--set",
                                 "speedq=1", "--set", "xfade=0.0", "--bpm", "90", "--time-signature", "6/8", "--start",
                                 "3.5", "--block", "100", "--quiet"});
    ASSERT_TRUE(result.ExitedWith(0)) << result.Describe();
    double rate = 0.0;
    const auto audio = ReadWav(output, rate);
    ASSERT_EQ(rate, 44100.0);
    EXPECT_EQ(audio.getNumChannels(), 1); // mono in, mono out
    EXPECT_NEAR(PeakFrequency(audio, 3 * 44100, rate, 500.0, 15000.0), 2000.0, 10.0);
}

// Each case must end with the given code and message and leave no output, no picture and no
// partial file. Code 1 is for an input or module that can't be opened or used, 2 for a command
// line that must change, which includes a six-channel file given without --channels.
TEST_F(RenderTest, MistakesGiveClearErrorsAndLeaveNothingBehind)
{
    const auto output = In("never.wav");
    const auto six = WriteFile("six.wav", 6, 16, 48000.0, 1.0);
    const auto truncated = WriteFile("truncated.wav", 2, 16, 48000.0, 3.0);
    // The header still promises three seconds; the data stops after 56 bytes (14 stereo 16-bit frames).
    ASSERT_TRUE(CutData(truncated, 56));
    struct Case
    {
        juce::StringArray args;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        {{In("missing.wav").getFullPathName()}, 1, "missing.wav: no such file"},
        {{In("readme.wav").getFullPathName()}, 1, "readme.wav: not an audio file this program reads"},
        {{In("").getFullPathName()}, 1, ": is a folder, not an audio file"},
        {{truncated.getFullPathName()}, 1, "file is truncated (14 of 144000 samples)"},
        {{six.getFullPathName()}, 2, "has 6 channels; the plug-in takes one or two: choose them with --channels"},
        {{six.getFullPathName(), "--channels", "5,7"}, 2, "channel 7"},
        {{"--channels", "0"}, 2, "--channels wants"},
        {{"--channels", "1,2,3"}, 2, "--channels wants"},
        {{"--bits", "12"}, 2, "--bits wants 16, 24 or 32f"},
        {{"--set", "volume=1"}, 2, "unknown parameter \"volume\" (the module has: Noise & Clicks, Half Speed"},
        {{"--set", "speedh=maybe"}, 2, "bad value"},
        {{"--set", "xfade=1.5"}, 2, "bad value"},
        {{"--set=xfade=-0.1"}, 2, "bad value"},
        {{"--bpm", "fast"}, 2, "--bpm"},
        {{"--bpm", "5000"}, 2, "--bpm wants a tempo from 1 to 999 quarter notes per minute"},
        {{"--time-signature", "7/6"}, 2, "--time-signature wants N/D"},
        {{"--block", "0"}, 2, "--block"},
        {{"--time-signature", "3-4"}, 2, "--time-signature"},
        {{"--frobnicate", "1"}, 2, "unknown option --frobnicate"},
        {{"--bogus"}, 2, "unknown option --bogus"},
        {{"--bogus=1"}, 2, "unknown option --bogus"},
        {{"-x"}, 2, "unknown option -x"},
        {{"--quiet=yes"}, 2, "--quiet takes no value"},
        {{"a.wav", "b.wav"}, 2, "unexpected argument b.wav"},
        {{"--plugin", In("nothing.vst3").getFullPathName()}, 1, "cannot load the module"},
    };
    // The table holds only this file's path, so writing it now, before the first run, is early
    // enough.
    In("readme.wav").replaceWithText("this is not audio");
    for (const auto& c : cases)
    {
        auto args = c.args;
        // Only the case that names a module of its own goes without the real bundle.
        if (!args.joinIntoString(" ").contains("--plugin"))
            args.addArray({"--plugin", bundle});
        args.addArray({"-o", output.getFullPathName()});
        const auto result = RunTool(args);
        EXPECT_TRUE(result.ExitedWith(c.exitCode)) << args.joinIntoString(" ") << "\n" << result.Describe();
        EXPECT_TRUE(result.output.contains(c.message)) << result.output;
        EXPECT_FALSE(output.exists());
        EXPECT_FALSE(output.withFileExtension("png").exists());
        EXPECT_FALSE(output.getSiblingFile("never.wav.partial").exists());
    }
    // The option is needed before a value is read: a missing value is named as such.
    const auto missing = RunTool({"--plugin", bundle, "--bpm"});
    EXPECT_TRUE(missing.ExitedWith(2) && missing.output.contains("--bpm needs a value")) << missing.Describe();
}

// Checks that the output keeps the input's rate, length, channels and sample format unless an
// option changes them. Half speed is on throughout, yet the length stays that of the input.
TEST_F(RenderTest, ChannelsFormatsAndTruncationAsTheUserAsked)
{
    struct Case
    {
        const char* what;
        juce::File input;
        juce::StringArray options;
        int channels; // of the output
        int bits;     // of the output
        bool isFloat; // of the output
        double rate;
        int samples;
        const char* message; // in what the tool printed, or ""
    };
    const auto mono = WriteFile("mono.wav", 1, 16, 96000.0, 1.0);
    const auto floats = WriteFile("float.wav", 2, 32, 44100.0, 1.0);
    const auto six = WriteFile("six.wav", 6, 24, 48000.0, 1.0, 4); // the tone on channel 5 only
    const auto cut = WriteFile("cut.wav", 2, 16, 48000.0, 3.0);
    // A stereo 16-bit frame is 4 bytes, so 1000 frames are left, the length the last case expects.
    ASSERT_TRUE(CutData(cut, 4 * 1000));
    // Channels are counted from 1 on the command line. The tone is on channel 5, so picking 5 must
    // give sound; counted from 0, it would pick the silent sixth channel.
    const Case cases[] = {
        {"mono 96 kHz 16-bit stays mono, 16-bit", mono, {}, 1, 16, false, 96000.0, 96000, ""},
        {"float stays float", floats, {}, 2, 32, true, 44100.0, 44100, ""},
        {"float to 24-bit when asked", floats, {"--bits", "24"}, 2, 24, false, 44100.0, 44100, ""},
        {"16-bit when asked, --name=value", floats, {"--bits=16"}, 2, 16, false, 44100.0, 44100, ""},
        {"two of six channels", six, {"--channels", "5,6"}, 2, 24, false, 48000.0, 48000, ""},
        {"one of six channels", six, {"--channels=5"}, 1, 24, false, 48000.0, 48000, ""},
        {"a truncated file when allowed", cut, {"--allow-truncated"}, 2, 16, false, 48000.0, 1000, "warning: "},
    };
    for (const auto& c : cases)
    {
        const auto output = In("out.wav");
        // The cases share one output name, so a file left by the case before must not pass for
        // this one's.
        output.deleteFile();
        juce::StringArray args{"--plugin", bundle, "-o", output.getFullPathName(), "--set", "speedh=on", "--quiet"};
        args.addArray(c.options);
        // The input goes last, after --, where it can't be taken for an option or an option's
        // value.
        args.addArray({"--", c.input.getFullPathName()});
        const auto result = RunTool(args);
        ASSERT_TRUE(result.ExitedWith(0)) << c.what << "\n" << result.Describe();
        EXPECT_TRUE(result.output.contains(c.message)) << c.what << "\n" << result.output;

        // Opened directly and not through ReadWav, since the bit depth and the float flag are
        // known only to the reader. The reader takes over the stream, and the `true` has it
        // deleted even when no reader can be made.
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader(
            wav.createReaderFor(output.createInputStream().release(), true));
        ASSERT_NE(reader, nullptr) << c.what;
        EXPECT_EQ((int) reader->numChannels, c.channels) << c.what;
        EXPECT_EQ((int) reader->bitsPerSample, c.bits) << c.what;
        EXPECT_EQ(reader->usesFloatingPointData, c.isFloat) << c.what;
        EXPECT_EQ(reader->sampleRate, c.rate) << c.what;
        EXPECT_EQ(reader->lengthInSamples, c.samples) << c.what;
        juce::AudioBuffer<float> audio((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);
        // A right header over silence would pass all the checks above, so the first output channel
        // must also hold signal.
        EXPECT_GT(audio.getMagnitude(0, 0, audio.getNumSamples()), 0.01f) << c.what << ": the tone comes through";
    }
}

// Both spellings work without a module or an input, and the usage line must be the very first
// thing printed.
TEST_F(RenderTest, HelpGoesToStandardOutput)
{
    for (const char* flag : {"--help", "-h"})
    {
        const auto result = RunTool({flag});
        ASSERT_TRUE(result.ExitedWith(0)) << result.Describe();
        EXPECT_TRUE(result.output.startsWith("Usage: lumivex-render"));
        EXPECT_TRUE(result.output.contains("TPDF dither"));
        EXPECT_TRUE(result.output.contains("--channels"));
        EXPECT_TRUE(
            result.output.contains("INPUT is a WAV, RF64, Wave64, AIFF, CAF, FLAC, MP3, Ogg Vorbis or Opus file"))
            << "every format it reads";
    }
}
