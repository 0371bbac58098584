// Hostile and damaged inputs through the three programs that read audio: lumivex-render, lumivex --analyse
// and the Standalone program opening a file (without a display, so that what it says of the file comes
// first). Each kind once, with the message it gets and the exit code: none hangs (every run has a
// deadline), none dies by a signal, none exits 0 on a damaged input, and the render tool leaves no output.
#include "ChildProcessRun.h"
#include "ContainerBytes.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <sys/stat.h>

#include <cmath>
#include <vector>

namespace
{
/** Six seconds of a tone with beats, written by libsndfile. */
juce::File Write(const juce::File& file, int format, int rate = 44100, int channels = 2)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* out = sf_open(file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    if (out == nullptr)
        return {};
    const int n = 6 * rate;
    std::vector<float> frames((size_t) n * (size_t) channels);
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c)
            frames[(size_t) (i * channels + c)] = (float) (0.3 * std::sin(2.0 * M_PI * 440.0 * i / rate) *
                                                           std::exp(-std::fmod((double) i / rate, 0.5) * 8.0));
    sf_writef_float(out, frames.data(), n);
    sf_close(out);
    return file;
}

juce::MemoryBlock Bytes(const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData(data);
    return data;
}

juce::File Save(const juce::File& file, const juce::MemoryBlock& data)
{
    file.replaceWithData(data.getData(), data.getSize());
    return file;
}

/** An Ogg file with one of its pages changed by `change` (given the page and its bytes), its checksum made
    right again where `fixChecksum` says so. `which`: the page's index, from the end where negative. */
juce::File ChangePage(const juce::File& from, const juce::File& to, int which, bool fixChecksum,
                      const std::function<void(juce::uint8*, const ContainerBytes::Page&)>& change)
{
    auto data = Bytes(from);
    juce::MemoryInputStream stream(data, false);
    ContainerBytes::OggPages pages(stream);
    std::vector<ContainerBytes::Page> all;
    while (const auto page = pages.Next())
        all.push_back(*page);
    const auto& page = all[(size_t) (which >= 0 ? which : (int) all.size() + which)];
    auto* bytes = static_cast<juce::uint8*>(data.getData()) + page.start;
    change(bytes, page);
    if (fixChecksum)
    {
        std::fill(bytes + 22, bytes + 26, (juce::uint8) 0);
        const auto crc = ContainerBytes::OggChecksum(bytes, (size_t) (page.end - page.start));
        for (int b = 0; b < 4; ++b)
            bytes[22 + b] = (juce::uint8)(crc >> (8 * b));
    }
    return Save(to, data);
}
} // namespace

TEST(HostileInputs, EveryProgramSaysWhatIsWrongAndNoneWaitsOrDies)
{
    const auto folder = juce::File::createTempFile("lumivex-hostile");
    ASSERT_TRUE(folder.createDirectory());
    const auto wav = Write(folder.getChildFile("whole.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const auto ogg = Write(folder.getChildFile("whole.ogg"), SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    const auto flac = Write(folder.getChildFile("whole.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    ASSERT_TRUE(wav.existsAsFile() && ogg.existsAsFile() && flac.existsAsFile());

    ASSERT_TRUE(folder.getChildFile("empty.wav").create());
    Save(folder.getChildFile("three-bytes.wav"), juce::MemoryBlock("RIF", 3));
    folder.getChildFile("notes.wav").replaceWithText("Notes for the session, not audio at all.");
    const auto fifo = folder.getChildFile("pipe.wav");
    const bool haveFifo = mkfifo(fifo.getFullPathName().toRawUTF8(), 0600) == 0;
    auto seven = Bytes(wav);
    static_cast<juce::uint8*>(seven.getData())[34] = 7; // bits per sample, in 4-byte stereo frames
    Save(folder.getChildFile("seven-bits.wav"), seven);
    Write(folder.getChildFile("rate-999.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 999, 1);
    auto cut = Bytes(wav);
    cut.setSize(cut.getSize() / 2);
    Save(folder.getChildFile("cut.wav"), cut);
    // The last page claims 2^40 samples, its checksum right: a length the file only claims.
    ChangePage(ogg, folder.getChildFile("claims-2-40.ogg"), -1, true,
               [](juce::uint8* bytes, const auto&)
               {
                   for (int b = 0; b < 8; ++b)
                       bytes[6 + b] = (juce::uint8)((1ull << 40) >> (8 * b));
               });
    // A page in the middle with a byte of its audio changed: its checksum fails.
    ChangePage(ogg, folder.getChildFile("damaged-page.ogg"), 3, false,
               [](juce::uint8* bytes, const ContainerBytes::Page& page) { bytes[page.end - page.start - 5] ^= 0x5a; });
    // Frames in the middle of a FLAC stream scrambled: whole to its end, but its decoding stops there.
    auto scrambled = Bytes(flac);
    for (size_t b = scrambled.getSize() / 2; b < scrambled.getSize() / 2 + 64; ++b)
        static_cast<juce::uint8*>(scrambled.getData())[b] ^= 0x5a;
    Save(folder.getChildFile("damaged-frame.flac"), scrambled);

    struct Case
    {
        juce::String file;
        const char* says;      // in every program's message
        bool refusedByStation; // the station refuses it too (else it plays it, with a warning, and the missing
                               // display ends it)
    };
    const Case cases[] = {
        {"empty.wav", ": is empty", true},
        {"three-bytes.wav", ": is too short to be an audio file (3 bytes)", true},
        {"notes.wav",
         ": not an audio file this program reads (WAV, RF64, Wave64, AIFF, CAF, FLAC, MP3, Ogg Vorbis or Opus)", true},
        {"pipe.wav", ": is a named pipe (FIFO), not a file", true},
        {"/dev/zero", ": is a device, not a file", true},
        {".", ": is a folder, not an audio file", true},
        {"seven-bits.wav",
         ": a WAV file whose header says 7 bits per sample in frames of 4 bytes for 2 channels, "
         "which no encoder writes",
         true},
        {"rate-999.wav", ": its sample rate, 999 Hz, is outside the 1000 Hz to 1000 kHz this program plays", true},
        {"cut.wav", " of 264600 samples)", false},
        {"claims-2-40.ogg", ": file is damaged at 0:05.6 (a page after it claims 1099511627776 samples)", false},
        {"damaged-page.ogg", ": file is damaged at 0:0", false},
        {"damaged-frame.flac", " (it cannot be decoded from there)", false},
    };
    const juce::String render = LUMIVEX_RENDER_TOOL, station = LUMIVEX_STANDALONE;
    const auto output = folder.getChildFile("out.wav");
    juce::StringPairArray environment;
    environment.set("DISPLAY", "");
    environment.set("XDG_CONFIG_HOME", folder.getChildFile("config").getFullPathName());
    for (const auto& c : cases)
    {
        if (c.file == "pipe.wav" && !haveFifo)
            continue;
        const auto path = c.file.startsWith("/") ? c.file : folder.getChildFile(c.file).getFullPathName();
        SCOPED_TRACE(c.file.toStdString());
        const auto rendered =
            testsupport::RunProcess({render, path, "--plugin", juce::File(LUMIVEX_VST3_BUNDLE).getFullPathName(), "-q",
                                     "-o", output.getFullPathName()},
                                    30000, environment);
        EXPECT_TRUE(rendered.ExitedWith(1) && rendered.output.contains(c.says)) << rendered.Describe();
        EXPECT_FALSE(output.exists()) << "no output is left behind";
        const auto analysed = testsupport::RunProcess({station, "--analyse", path}, 30000, environment);
        EXPECT_TRUE(analysed.ExitedWith(1) && analysed.output.contains(c.says)) << analysed.Describe();
        const auto opened = testsupport::RunProcess({station, path}, 30000, environment);
        EXPECT_TRUE(opened.ExitedWith(1)) << opened.Describe();
        EXPECT_TRUE(opened.output.contains(c.refusedByStation ? c.says : "no display")) << opened.Describe();
        // With --allow-truncated, a file cut short or damaged is analysed for what it holds, and says so.
        if (!c.refusedByStation)
        {
            const auto allowed =
                testsupport::RunProcess({station, "--analyse", path, "--allow-truncated"}, 30000, environment);
            EXPECT_TRUE(allowed.ExitedWith(0)) << allowed.Describe();
            EXPECT_TRUE(allowed.output.contains("\"truncated\": true")) << allowed.output;
        }
    }
    // Rendered for what it holds, a file the decoder stops in holds exactly what comes before the damage.
    const auto holds = testsupport::RunProcess(
        {render, folder.getChildFile("damaged-frame.flac").getFullPathName(), "--allow-truncated", "--plugin",
         juce::File(LUMIVEX_VST3_BUNDLE).getFullPathName(), "-q", "-o", output.getFullPathName()},
        30000, environment);
    EXPECT_TRUE(holds.ExitedWith(0) && holds.output.contains("warning")) << holds.Describe();
    SF_INFO info{};
    if (SNDFILE* out = sf_open(output.getFullPathName().toRawUTF8(), SFM_READ, &info))
        sf_close(out);
    EXPECT_GT(info.frames, 44100);
    EXPECT_LT(info.frames, 4 * 44100);

    // A file whose name starts with a dash, after --, as in the other two forms.
    const auto dash = folder.getChildFile("-dash.wav");
    ASSERT_TRUE(wav.copyFileTo(dash));
    const auto analysed =
        testsupport::RunProcess({station, "--analyse", "--", dash.getFullPathName()}, 30000, environment);
    EXPECT_TRUE(analysed.ExitedWith(0)) << analysed.Describe();
    if (std::getenv("LUMIVEX_KEEP") == nullptr)
        folder.deleteRecursively();
}
