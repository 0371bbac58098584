// Files cut short and hostile headers in every format the programs read: lumivex-render says what is wrong
// in its own words (a file cut short is truncated, with how much it holds), with the exit code that goes
// with it, and no line from a decoding library.
#include "AudioFileOpening.h"
#include "ChildProcessRun.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const juce::String tool = LUMIVEX_RENDER_TOOL;
const juce::String bundle = juce::File(LUMIVEX_VST3_BUNDLE).getFullPathName();

struct Format
{
    const char* extension;
    int code;
    int rate;
};
const Format formats[] = {
    {"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100},
    {"aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100},
    {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100},
    {"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100},
    {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100},
    {"opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000},
    // The long formats: recordings past 4 GB (RF64, Wave64), and Apple's.
    {"rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 44100},
    {"w64", SF_FORMAT_W64 | SF_FORMAT_PCM_24, 48000},
    {"caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16, 44100},
};

/** Twenty seconds of music-like sound, stereo, written by libsndfile in `format`: long enough that a fifth of an
    Ogg file holds audio pages, not only its headers. An MP3 at a variable bit rate unless asked otherwise. */
juce::File Write(const juce::File& file, const Format& format, bool constantBitRate = false)
{
    SF_INFO info{};
    info.samplerate = format.rate;
    info.channels = 2;
    info.format = format.code;
    SNDFILE* out = sf_open(file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    if (out == nullptr)
        return {};
    if (constantBitRate)
    {
        int mode = SF_BITRATE_MODE_CONSTANT;
        sf_command(out, SFC_SET_BITRATE_MODE, &mode, sizeof(mode));
    }
    const int n = 20 * format.rate;
    std::vector<float> frames((size_t) n * 2);
    for (int i = 0; i < n; ++i)
    {
        const double t = (double) i / format.rate;
        const double beat = std::fmod(t, 0.5);
        frames[(size_t) i * 2] = (float) (0.3 * std::sin(2.0 * M_PI * 440.0 * t) +
                                          0.4 * std::exp(-beat * 20.0) * std::sin(2.0 * M_PI * 60.0 * t));
        frames[(size_t) i * 2 + 1] = (float) (0.3 * std::sin(2.0 * M_PI * 3000.0 * t));
    }
    sf_writef_float(out, frames.data(), n);
    sf_close(out);
    return file;
}

/** The file cut to `bytes`, as an interrupted copy leaves it. */
juce::File Cut(const juce::File& whole, const juce::File& to, juce::int64 bytes)
{
    juce::MemoryBlock data;
    whole.loadFileAsData(data);
    to.replaceWithData(data.getData(), (size_t) juce::jmin((juce::int64) data.getSize(), bytes));
    return to;
}

testsupport::ProcessOutcome Render(const juce::File& input, const juce::File& output,
                                   const juce::StringArray& more = {})
{
    juce::StringArray args{tool, input.getFullPathName(), "--plugin", bundle, "-q", "-o", output.getFullPathName()};
    args.addArray(more);
    return testsupport::RunProcess(args, 120000);
}

/** Every line is the tool's own: nothing a decoding library printed. */
bool OnlyOurWords(const juce::String& output)
{
    for (const auto& line : juce::StringArray::fromLines(output.trim()))
        if (line.isNotEmpty() && !line.startsWith("lumivex-render: ") && !line.endsWith(".wav") &&
            !line.endsWith(".png"))
            return false;
    return true;
}

class DamagedFilesTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }
    const juce::File folder = juce::File::createTempFile("lumivex-damaged");
};
} // namespace

TEST_F(DamagedFilesTest, FilesCutShortAreTruncatedInEveryFormat)
{
    const auto output = folder.getChildFile("out.wav");
    for (const auto& format : formats)
    {
        const auto whole = Write(folder.getChildFile(juce::String("whole.") + format.extension), format);
        ASSERT_TRUE(whole.existsAsFile()) << format.extension << ": " << sf_strerror(nullptr);
        const auto ogg = juce::String(format.extension) == "ogg" || juce::String(format.extension) == "opus";
        const auto claimed = juce::String(20 * format.rate);

        // Whole: rendered, and nothing said.
        const auto fine = Render(whole, output);
        EXPECT_TRUE(fine.ExitedWith(0) && OnlyOurWords(fine.output)) << format.extension << fine.Describe();
        output.deleteFile();
        output.withFileExtension("png").deleteFile();

        // A fifth of its bytes: truncated, exit 1, how much it holds and what it promised; rendered with
        // --allow-truncated, with a warning, to the length it holds.
        const auto cut = Cut(whole, folder.getChildFile(juce::String("cut.") + format.extension), whole.getSize() / 5);
        const auto refused = Render(cut, output);
        EXPECT_TRUE(refused.ExitedWith(1)) << format.extension << refused.Describe();
        EXPECT_TRUE(refused.output.contains("cut." + juce::String(format.extension) + ": file is truncated ("))
            << refused.output;
        EXPECT_TRUE(refused.output.contains(ogg ? juce::String(" samples, then its stream breaks off)")
                                                : " of " + claimed + " samples)"))
            << refused.output;
        EXPECT_TRUE(refused.output.contains("--allow-truncated renders what it holds")) << refused.output;
        EXPECT_TRUE(OnlyOurWords(refused.output)) << refused.output;
        EXPECT_FALSE(output.exists());

        const auto opened = AudioFileOpening::Open(cut);
        ASSERT_NE(opened.reader, nullptr) << opened.problem;
        ASSERT_TRUE(opened.Truncated()) << format.extension;
        EXPECT_GT(opened.playable, 0);
        EXPECT_LT(opened.playable, 20 * format.rate / 4) << format.extension << ": about a fifth";

        const auto allowed = Render(cut, output, {"--allow-truncated"});
        EXPECT_TRUE(allowed.ExitedWith(0)) << format.extension << allowed.Describe();
        EXPECT_TRUE(allowed.output.contains("warning: ") && allowed.output.contains("rendering what it holds"))
            << allowed.output;
        EXPECT_TRUE(OnlyOurWords(allowed.output)) << allowed.output;
        juce::String problem;
        if (auto rendered = SndfileReader::Open(output, problem))
        {
            // The output runs at the input's rate: as long as what the input holds.
            EXPECT_EQ(rendered->lengthInSamples, opened.playable) << format.extension;
        }
        else
            ADD_FAILURE() << format.extension << ": no output (" << problem << ")";
        output.deleteFile();
        output.withFileExtension("png").deleteFile();

        // 200 bytes: a header at most. Refused, in our words, whatever is left of it.
        const auto stub = Cut(whole, folder.getChildFile(juce::String("stub.") + format.extension), 200);
        const auto stubbed = Render(stub, output);
        EXPECT_TRUE(stubbed.ExitedWith(1)) << format.extension << stubbed.Describe();
        EXPECT_TRUE(stubbed.output.contains("stub." + juce::String(format.extension) + ": ")) << stubbed.output;
        EXPECT_TRUE(OnlyOurWords(stubbed.output)) << stubbed.output;
    }
}

TEST_F(DamagedFilesTest, AnMp3WithoutAFrameCountPromisedNoLengthAndIsNeverTruncated)
{
    // Many encoders of constant bit rate MP3 write no Info frame (lame -t, streams, older tools); the decoder's
    // length is then a guess from the file's size, tags included, and missed what can be read by a few hundred
    // samples. Such a file is what it holds: whole, and cut short it is a shorter whole file.
    const auto written = Write(folder.getChildFile("written.mp3"), formats[3], true);
    juce::MemoryBlock bytes;
    ASSERT_TRUE(written.loadFileAsData(bytes));
    const auto* data = static_cast<const char*>(bytes.getData());
    const char tag[] = "Info";
    const auto* info = std::search(data, data + bytes.getSize(), tag, tag + 4);
    ASSERT_NE(info, data + bytes.getSize()) << "libsndfile writes a frame count";
    std::memcpy(static_cast<char*>(bytes.getData()) + (info - data), "Junk", 4);
    bytes.append("TAG", 3); // and an ID3v1 tag, which the size's guess counts as audio
    bytes.append(std::string(125, ' ').data(), 125);
    const auto uncounted = folder.getChildFile("uncounted.mp3");
    ASSERT_TRUE(uncounted.replaceWithData(bytes.getData(), bytes.getSize()));
    const auto output = folder.getChildFile("out.wav");
    for (const auto& file :
         {uncounted, Cut(uncounted, folder.getChildFile("cut.mp3"), (juce::int64) bytes.getSize() / 5)})
    {
        const auto outcome = Render(file, output);
        EXPECT_TRUE(outcome.ExitedWith(0)) << file.getFileName() << outcome.Describe();
        EXPECT_FALSE(outcome.output.contains("truncated")) << outcome.output;
        EXPECT_TRUE(OnlyOurWords(outcome.output)) << outcome.output;
    }
    const auto whole = AudioFileOpening::Open(uncounted), cut = AudioFileOpening::Open(folder.getChildFile("cut.mp3"));
    ASSERT_NE(whole.reader, nullptr);
    ASSERT_NE(cut.reader, nullptr);
    EXPECT_FALSE(whole.Truncated());
    EXPECT_FALSE(cut.Truncated());
    // (With the encoder's delay and padding, which only the Info frame told the decoder to leave out.)
    EXPECT_NEAR((double) whole.playable, 20.0 * 44100, 3 * 1152) << "what the file holds";
    EXPECT_NEAR((double) cut.playable, 4.0 * 44100, 0.2 * 44100) << "a fifth of it";
}

TEST_F(DamagedFilesTest, HostileHeadersGetAClearMessageOrACleanOutput)
{
    // A 16-bit stereo WAV whose header fields are set to what no recorder writes, and what the fuzzer found.
    const auto whole = Write(folder.getChildFile("whole.wav"), formats[0]);
    juce::MemoryBlock bytes;
    ASSERT_TRUE(whole.loadFileAsData(bytes));
    const auto with = [&](const char* name, size_t offset, juce::uint32 value, int size)
    {
        auto changed = bytes;
        for (int b = 0; b < size; ++b)
            static_cast<juce::uint8*>(changed.getData())[offset + (size_t) b] = (juce::uint8)(value >> (8 * b));
        const auto file = folder.getChildFile(name);
        file.replaceWithData(changed.getData(), changed.getSize());
        return file;
    };
    struct Case
    {
        juce::File file;
        int exitCode;
        const char* says;
    };
    const Case cases[] = {
        {with("no-channels.wav", 22, 0, 2), 1, "no-channels.wav: "},
        {with("many-channels.wav", 22, 65535, 2), 1, "many-channels.wav: "},
        {with("rate-zero.wav", 24, 0, 4), 1, "rate-zero.wav: "},
        {with("rate-4ghz.wav", 24, 4000000000u, 4), 1, "rate-4ghz.wav: "},
        {with("no-bits.wav", 34, 0, 2), 1, "no-bits.wav: "},
        {with("huge-data.wav", 40, 0xfffffff0u, 4), 1, "file is truncated ("},
        // Found by the file fuzzer: an Ogg Vorbis page whose granule position makes the stream 2^63 - 1
        // samples long (the station read it without end); its checksum fails, so the stream breaks off
        // before it.
        {juce::File(LUMIVEX_FILE_SEEDS).getChildFile("huge-granule.ogg"), 1, "then its stream breaks off)"},
    };
    const auto output = folder.getChildFile("out.wav");
    for (const auto& c : cases)
    {
        const auto outcome = Render(c.file, output);
        EXPECT_TRUE(outcome.ExitedWith(c.exitCode)) << c.file.getFileName() << outcome.Describe();
        EXPECT_TRUE(outcome.output.contains(c.says)) << outcome.output;
        EXPECT_TRUE(OnlyOurWords(outcome.output)) << outcome.output;
    }
}
