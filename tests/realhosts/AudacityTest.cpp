// Audacity from Debian, whose build hosts LV2 and not VST3, driven as a user
// would through its scripting module (mod-script-pipe) on a virtual X server,
// with a private home. The first start scans the plug-ins (in a child process
// of Audacity's own); the second, with scripting on, applies the effect with
// settings saved as Audacity saves them and exports 32-bit float WAV files.
#include "ChildProcessRun.h"
#include "Signals.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>

namespace
{
const juce::File audacity("/usr/bin/audacity");
const juce::File xvfbRun("/usr/bin/xvfb-run");
const juce::File lv2Bundle(LUMIVEX_LV2_BUNDLE);
constexpr double sampleRate = 48000.0;

// Audacity's settings for an effect: the port names with blanks as underscores. Everything at its
// default (Block Size "8th", Fade Offset 1.05525 ms), but what a preset changes.
juce::String EffectSettings(bool halfSpeed)
{
    return juce::String("Blend=\"0\" Block_Size=\"3\" Enabled=\"1\" Fade_Offset=\"1.05525\" Free_Wheeling=\"0\" ") +
           "Half_Speed=\"" + (halfSpeed ? "1" : "0") + "\" Noise_&_Clicks=\"0\" Quarter_Speed=\"0\"";
}

// The command pipes of Audacity's scripting module; one reply ends with an empty line after
// "BatchCommand finished".
class ScriptPipe
{
public:
    ScriptPipe()
    {
        // Audacity checks its plug-ins in a child process of its own ("--host"), which loads the
        // scripting module too and would take a command meant for Audacity: wait until it is gone.
        WaitWhileCheckingPlugIns();
        const auto uid = juce::String((int) getuid());
        const juce::File toPath("/tmp/audacity_script_pipe.to." + uid),
            fromPath("/tmp/audacity_script_pipe.from." + uid);
        for (int waited = 0; waited < 60000; waited += 100)
        {
            if (toPath.exists() && fromPath.exists())
            {
                to = open(toPath.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (to >= 0)
                {
                    from = open(fromPath.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                    break;
                }
            }
            juce::Thread::sleep(100);
        }
        if (to >= 0)
            fcntl(to, F_SETFL, fcntl(to, F_GETFL) & ~O_NONBLOCK);
    }
    ~ScriptPipe()
    {
        for (int fd : {to, from})
            if (fd >= 0)
                close(fd);
    }
    bool Open() const { return to >= 0 && from >= 0; }

    /** Sends a command and returns Audacity's reply (empty if none came within the time). */
    juce::String Send(const juce::String& command, int timeoutMs = 60000)
    {
        const auto line = (command + "\n").toStdString();
        if (write(to, line.data(), line.size()) != (ssize_t) line.size())
            return {};
        std::string reply;
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
        while (reply.find("BatchCommand finished") == std::string::npos || reply.size() < 2 ||
               reply.compare(reply.size() - 2, 2, "\n\n") != 0)
        {
            const auto left = deadline - juce::Time::getMillisecondCounterHiRes();
            if (left <= 0)
                return {};
            pollfd readable{from, POLLIN, 0};
            if (poll(&readable, 1, (int) juce::jmin(left, 500.0)) <= 0)
                continue;
            char buffer[4096];
            const auto got = read(from, buffer, sizeof(buffer));
            if (got > 0)
                reply.append(buffer, (size_t) got);
            else if (got == 0)
                juce::Thread::sleep(20); // no writer yet between replies
        }
        return juce::String::fromUTF8(reply.data(), (int) reply.size());
    }

    /** The first command: Audacity reads the pipe before it can carry out commands, and one that comes too
        early (on a busy machine) is lost. Sent again until a reply comes; a late reply to an earlier copy
        is read and dropped, so that it is not taken for the next command's. */
    juce::String SendUntilReady(const juce::String& command)
    {
        juce::String reply;
        for (int attempt = 0; attempt < 12 && reply.isEmpty(); ++attempt)
            reply = Send(command, 10000);
        for (char buffer[4096];;)
        {
            pollfd readable{from, POLLIN, 0};
            if (poll(&readable, 1, 2000) <= 0 || read(from, buffer, sizeof(buffer)) <= 0)
                break;
        }
        return reply;
    }

private:
    static bool CheckingPlugIns()
    {
        for (const auto& process : juce::File("/proc").findChildFiles(juce::File::findDirectories, false))
            if (process.getFileName().containsOnly("0123456789"))
            {
                const auto commandLine = process.getChildFile("cmdline").loadFileAsString();
                if (commandLine.contains("audacity") && commandLine.contains("--host"))
                    return true;
            }
        return false;
    }

    static void WaitWhileCheckingPlugIns()
    {
        juce::Thread::sleep(1000); // the check starts within the first second
        for (int waited = 0; waited < 60000 && CheckingPlugIns(); waited += 200)
            juce::Thread::sleep(200);
    }

    int to = -1, from = -1;
};

class AudacityHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
#if LUMIVEX_SANITIZED
        GTEST_SKIP() << "Audacity cannot load a sanitized module; the ordinary build runs this test";
#else
        if (!audacity.existsAsFile() || !xvfbRun.existsAsFile())
            GTEST_SKIP() << "Audacity or xvfb-run is not installed here (Debian packages audacity, xvfb); the set-up "
                            "could not install it, so the Audacity test is skipped";
        ASSERT_TRUE(home.createDirectory());
        ASSERT_TRUE(lv2Bundle.copyDirectoryTo(home.getChildFile(".lv2").getChildFile(lv2Bundle.getFileName())));
        // Audacity keeps unsaved projects in /var/tmp/audacity-$USER whatever the home, and starts with a
        // modal recovery dialog (which holds every scripted command) if one is left there by an Audacity
        // that was killed, ours included: a folder of the test's own.
        const auto temporary = TemporaryFolder();
        ASSERT_TRUE(temporary.createDirectory());
        ASSERT_TRUE(Config("audacity.cfg").create());
        ASSERT_TRUE(
            Config("audacity.cfg").replaceWithText("[Directories]\nTempDir=" + temporary.getFullPathName() + "\n"));
#endif
    }
    void TearDown() override { home.deleteRecursively(); }

    juce::File TemporaryFolder() const { return home.getChildFile("audacity-temp"); }
    juce::File Config(const char* name) const { return home.getChildFile(".config/audacity").getChildFile(name); }

    std::unique_ptr<testsupport::BackgroundProcess> Start() const
    {
        juce::StringPairArray environment;
        environment.set("HOME", home.getFullPathName());
        environment.set("XDG_CONFIG_HOME", home.getChildFile(".config").getFullPathName());
        environment.set("XDG_DATA_HOME", home.getChildFile(".local/share").getFullPathName());
        environment.set("XDG_CACHE_HOME", home.getChildFile(".cache").getFullPathName());
        environment.set("LV2_PATH", home.getChildFile(".lv2").getFullPathName());
        return std::make_unique<testsupport::BackgroundProcess>(juce::StringArray{xvfbRun.getFullPathName(), "-a", "-s",
                                                                                  "-screen 0 1280x1024x24",
                                                                                  audacity.getFullPathName()},
                                                                environment);
    }

    const juce::File home = juce::File::createTempFile("lumivex-audacity");
};

juce::AudioBuffer<float> ReadWav(const juce::File& file, unsigned int& bits)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(file.createInputStream().release(), true));
    juce::AudioBuffer<float> audio;
    if (reader != nullptr)
    {
        bits = reader->bitsPerSample;
        audio.setSize((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);
    }
    return audio;
}

// Music-like input: tones, a sweep and noise, different in each channel.
juce::AudioBuffer<float> Music(int numSamples)
{
    juce::AudioBuffer<float> audio(2, numSamples);
    juce::Random random(17);
    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i / sampleRate;
        audio.setSample(
            0, i,
            (float) (0.3 * std::sin(2.0 * M_PI * 440.0 * t) + 0.1 * std::sin(2.0 * M_PI * (5000.0 + 2000.0 * t) * t)) +
                0.05f * (random.nextFloat() - 0.5f));
        audio.setSample(1, i, (float) (0.25 * std::sin(2.0 * M_PI * 1234.5 * t)) + 0.05f * (random.nextFloat() - 0.5f));
    }
    return audio;
}
} // namespace

TEST_F(AudacityHost, FindsThePlugInValidAndItsHalfSpeedPlaysAToneAnOctaveLower)
{
    // The first start: Audacity scans its plug-ins and registers what it can load.
    {
        auto first = Start();
        ASSERT_TRUE(first->Started());
        const auto registry = Config("pluginregistry.cfg");
        for (int waited = 0; waited < 90000 && !registry.loadFileAsString().contains("vornell.example"); waited += 500)
            juce::Thread::sleep(500);
        juce::Thread::sleep(2000); // the scan's result written in full
        first->Stop();
    }
    // Killed, the first start leaves its empty project behind, and the next start would offer to recover it
    // in a modal dialog (under load, where the kill comes before Audacity tidies up): the folder is ours.
    for (const auto& left : TemporaryFolder().findChildFiles(juce::File::findFiles, false))
        ASSERT_TRUE(left.deleteFile()) << left.getFullPathName();
    const auto registry = Config("pluginregistry.cfg").loadFileAsString();
    const auto entry = registry.fromFirstOccurrenceOf("Path=https://vornell.example/plugins/lumivex", false, false)
                           .upToFirstOccurrenceOf("[", false, false);
    ASSERT_TRUE(entry.isNotEmpty()) << "Audacity did not register the LV2 plug-in:\n" << registry.substring(0, 3000);
    EXPECT_TRUE(entry.contains("Valid=1")) << entry;
    EXPECT_TRUE(entry.contains("Enabled=1")) << entry;
    EXPECT_TRUE(entry.contains("EffectFamily=LV2")) << entry;

    // Scripting on, no splash screen, WAV exported as 32-bit float; two presets of the effect saved as
    // Audacity saves its effects' settings.
    auto settings = Config("audacity.cfg").loadFileAsString();
    ASSERT_TRUE(settings.contains("mod-script-pipe=")) << settings.substring(0, 2000);
    settings =
        settings.replace("mod-script-pipe=4", "mod-script-pipe=1").replace("mod-script-pipe=0", "mod-script-pipe=1");
    settings = settings.replace("[GUI]\n", "[GUI]\nShowSplashScreen=0\n");
    settings << "[FileFormats]\nExportFormat_SF1=65536\n[FileFormats/ExportFormat_SF1_Type]\nWAV_10000=6\n";
    ASSERT_TRUE(Config("audacity.cfg").replaceWithText(settings));
    const auto effect = juce::Base64::toBase64("Effect_LV2_Vornell_Vornell Lumivex").replace("=", "\\=");
    juce::String presets;
    for (const auto& [name, half] : {std::pair{"half", true}, std::pair{"plain", false}})
        presets << "[pluginsettings/base64\\:" << effect << "/private/UserPresets/" << name
                << "]\nParameters=" << EffectSettings(half) << "\n";
    ASSERT_TRUE(Config("pluginsettings.cfg").appendText(presets));

    const auto tone = testsupport::WriteWav(home.getChildFile("tone.wav"),
                                            testsupport::Sine(3000.0, sampleRate, 3 * 48000, 0.5f), sampleRate, 32);
    const auto music = testsupport::WriteWav(home.getChildFile("music.wav"), Music(3 * 48000), sampleRate, 32);
    const auto half = home.getChildFile("half.wav"), plain = home.getChildFile("plain.wav");

    auto second = Start();
    ASSERT_TRUE(second->Started());
    {
        ScriptPipe pipe;
        ASSERT_TRUE(pipe.Open()) << "no scripting pipe: " << second->Output().substring(0, 3000);
        const auto commands = pipe.SendUntilReady("GetInfo: Type=Commands Format=Brief");
        EXPECT_TRUE(commands.contains("\"VornellLumivex\"")) << commands.substring(0, 3000);
        const auto apply = [&](const juce::File& input, const char* preset, const juce::File& output)
        {
            for (const auto& command :
                 {juce::String("SelectAll:"), juce::String("RemoveTracks:"),
                  "Import2: Filename=\"" + input.getFullPathName() + "\"", juce::String("SelectAll:"),
                  "VornellLumivex: Use_Preset=\"User Preset:" + juce::String(preset) + "\"",
                  "Export2: Filename=\"" + output.getFullPathName() + "\" NumChannels=2"})
            {
                const auto reply = pipe.Send(command);
                ASSERT_TRUE(reply.contains("BatchCommand finished: OK")) << command << ": " << reply;
            }
        };
        apply(tone, "half", half);
        apply(music, "plain", plain);
    }
    // Audacity's own "Exit:" waits on a dialog under a virtual X server; the test's work is done.
    second->Stop();

    // "Half Speed": the 3 kHz tone comes out at 1.5 kHz, in each channel (on "8th" blocks at 120 quarter
    // notes per minute, 12000 samples each; past the first block's pass-through and the silent one).
    unsigned int bits = 0;
    const auto halved = ReadWav(half, bits);
    ASSERT_EQ(halved.getNumSamples(), 3 * 48000);
    EXPECT_EQ(bits, 32u);
    for (int c = 0; c < 2; ++c)
        for (int block = 3; block < 12; ++block)
        {
            const int from = block * 12000 + 1000, to = (block + 1) * 12000 - 1000;
            EXPECT_NEAR(testsupport::ZeroCrossingFrequency(halved.getReadPointer(c), from, to, sampleRate), 1500.0, 5.0)
                << "channel " << c << ", block " << block;
        }

    // Every setting at its default: the audio comes back bit for bit.
    const auto input = Music(3 * 48000);
    const auto output = ReadWav(plain, bits);
    ASSERT_EQ(output.getNumSamples(), input.getNumSamples());
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ(output.getSample(c, i), input.getSample(c, i)) << "channel " << c << ", sample " << i;
}
