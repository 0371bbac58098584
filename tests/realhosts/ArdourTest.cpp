// A real DAW: Ardour 7, driven headless by its Lua session tool on the Dummy
// backend, with a private HOME. It creates a 48 kHz session at 140 quarter
// notes per minute in 3/4, puts the built VST3 module or LV2 bundle on a
// stereo track of audio, sets parameters (and automates one), saves,
// exports, reloads and exports again; and it opens a session saved with the
// LV2 bundle of the previous release.
#include "ChildProcessRun.h"
#include "PluginProcessor.h"
#include "Signals.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace
{
const juce::File luaTool("/usr/bin/ardour7-lua");
const juce::File scanner("/usr/lib/ardour7/ardour-vst3-scanner");
const juce::File scripts(LUMIVEX_ARDOUR_SCRIPTS);
const juce::File bundle(LUMIVEX_VST3_BUNDLE);
const juce::File lv2Bundle(LUMIVEX_LV2_BUNDLE);

// Debian's Ardour 7.3 mixes buffers with an AVX-512F routine that writes 16
// bytes past a buffer in about a quarter of exports on processors that have
// AVX-512F; glibc then aborts later, in teardown or the next export (fixed in
// Ardour 8.5). The same happens without any plug-in. Ardour takes its
// processor features from ARDOUR_FPU_FLAGS when set, so the test gives it the
// real ones without AVX-512F: flush-to-zero, denormals-are-zero, SSE and SSE2
// (0x0f), and AVX (0x10) and FMA (0x40) where the processor has them.
juce::String FpuFlagsWithoutAvx512()
{
    const auto cpu = juce::File("/proc/cpuinfo").loadFileAsString();
    const auto has = [&cpu](const char* flag)
    { return cpu.contains(juce::String(" ") + flag + " ") || cpu.contains(juce::String(" ") + flag + "\n"); };
    return juce::String(0x0f | (has("avx") ? 0x10 : 0) | (has("fma") ? 0x40 : 0));
}

class ArdourSession : public ::testing::Test
{
protected:
    void SetUp() override
    {
#if LUMIVEX_SANITIZED
        GTEST_SKIP() << "Ardour cannot load a sanitized module; the ordinary build runs this test";
#else
        if (!luaTool.existsAsFile() || !scanner.existsAsFile())
            GTEST_SKIP() << "Ardour 7 is not installed here (Debian package 'ardour'); the set-up could not "
                            "install it, so the real-DAW test is skipped";
        PrepareHome();
#endif
    }

    void PrepareHome()
    {

        ASSERT_TRUE(home.createDirectory());
        home.getChildFile(".config/ardour7").createDirectory();
        // The Dummy backend is hidden unless the configuration shows it.
        home.getChildFile(".config/ardour7/config")
            .replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ardour>\n  <Config>\n"
                             "    <Option name=\"hide-dummy-backend\" value=\"0\"/>\n"
                             "    <Option name=\"discover-plugins-on-start\" value=\"1\"/>\n"
                             "  </Config>\n</Ardour>\n");
        const auto installed = home.getChildFile(".vst3").getChildFile(bundle.getFileName());
        installed.getParentDirectory().createDirectory();
        ASSERT_TRUE(bundle.copyDirectoryTo(installed));
        ASSERT_TRUE(lv2Bundle.copyDirectoryTo(home.getChildFile(".lv2").getChildFile(lv2Bundle.getFileName())));
        exports.createDirectory();

        // Ardour lists a new bundle once, then loads it after its scanner has indexed it.
        home.getChildFile("warm.lua")
            .replaceWithText("AudioEngine:set_backend(\"None (Dummy)\", \"\", \"\")\n"
                             "create_session(\"" +
                             home.getChildFile("warm").getFullPathName() +
                             "\", \"warm\", 48000)\n"
                             "close_session()\n");
        const auto warm = Run({luaTool.getFullPathName(), home.getChildFile("warm.lua").getFullPathName()});
        ASSERT_TRUE(warm.ExitedWith(0)) << warm.Describe();
        const auto scan = Run({scanner.getFullPathName(), "-f", installed.getFullPathName()});
        ASSERT_TRUE(scan.ExitedWith(0)) << scan.Describe();
    }

    void TearDown() override { home.deleteRecursively(); }

    testsupport::ProcessOutcome Run(const juce::StringArray& command) const
    {
        juce::StringPairArray environment;
        environment.set("HOME", home.getFullPathName());
        environment.set("XDG_CONFIG_HOME", home.getChildFile(".config").getFullPathName());
        environment.set("XDG_CACHE_HOME", home.getChildFile(".cache").getFullPathName());
        environment.set("LD_LIBRARY_PATH", "/usr/lib/ardour7");
        // Every Ardour 7 is older than the 8.5 that fixed its AVX-512F mixing (see above).
        environment.set("ARDOUR_FPU_FLAGS", FpuFlagsWithoutAvx512());
        return testsupport::RunProcess(command, 300000, environment);
    }

    testsupport::ProcessOutcome Session(const char* script, const juce::StringArray& more = {}) const
    {
        juce::StringArray command{luaTool.getFullPathName(), scripts.getChildFile(script).getFullPathName(),
                                  home.getChildFile("session").getFullPathName(), "lumivex", exports.getFullPathName()};
        command.addArray(more);
        return Run(command);
    }

    static juce::StringArray ParameterLines(const juce::String& output)
    {
        juce::StringArray lines;
        for (const auto& line : juce::StringArray::fromLines(output))
            if (line.startsWith("param "))
                lines.add(line);
        return lines;
    }

    const juce::File home = juce::File::createTempFile("lumivex-ardour");
    const juce::File exports = home.getChildFile("exports");
};

juce::AudioBuffer<float> ReadWav(const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(file.createInputStream().release(), true));
    juce::AudioBuffer<float> audio;
    if (reader != nullptr)
    {
        audio.setSize((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);
    }
    return audio;
}

void ExpectTheSameSamples(const juce::AudioBuffer<float>& first, const juce::AudioBuffer<float>& second)
{
    ASSERT_EQ(first.getNumSamples(), 4 * 48000);
    ASSERT_EQ(second.getNumSamples(), first.getNumSamples());
    for (int c = 0; c < first.getNumChannels(); ++c)
        for (int i = 0; i < first.getNumSamples(); ++i)
            ASSERT_EQ(first.getSample(c, i), second.getSample(c, i)) << c << ":" << i;
}

// Half speed on "4th" blocks: silent block edges one quarter note apart at 140 per minute.
void ExpectHalfSpeedBlocksOneQuarterNoteApart(const juce::AudioBuffer<float>& audio)
{
    constexpr int window = 100;
    std::vector<double> envelope;
    for (int i = 0; i + window <= audio.getNumSamples(); i += window)
        envelope.push_back(audio.getRMSLevel(0, i, window));
    std::vector<int> edges;
    for (size_t i = 400; i + 50 < envelope.size(); ++i) // after the first two blocks
    {
        // An edge is where the output dips to near silence against its surroundings.
        const double around = *std::max_element(envelope.begin() + (long) i - 50, envelope.begin() + (long) i + 50);
        if (envelope[i] < 0.1 * around && envelope[i] <= envelope[i - 1] && envelope[i] <= envelope[i + 1] &&
            (edges.empty() || (int) i * window - edges.back() > 5000))
            edges.push_back((int) i * window);
    }
    ASSERT_GE(edges.size(), 3u);
    const double quarterNote = 48000.0 * 60.0 / 140.0;
    for (size_t k = 1; k < edges.size(); ++k)
        EXPECT_NEAR(edges[k] - edges[k - 1], quarterNote, 2 * window) << k;
}

// The newest LV2 state Ardour saved for the plug-in, and the JUCE-encoded state string in it.
juce::File NewestLv2State(const juce::File& session)
{
    juce::File newest;
    for (const auto& file : session.getChildFile("plugins").findChildFiles(juce::File::findFiles, true, "state.ttl"))
        if (newest == juce::File() || file.getLastModificationTime() > newest.getLastModificationTime() ||
            (file.getLastModificationTime() == newest.getLastModificationTime() &&
             file.getFullPathName() > newest.getFullPathName()))
            newest = file;
    return newest;
}

const juce::String stateKey = "<https://vornell.example/plugins/lumivex:StateString> \"";

std::unique_ptr<juce::XmlElement> SettingsInLv2State(const juce::File& state)
{
    const auto text = state.loadFileAsString()
                          .fromFirstOccurrenceOf(stateKey, false, false)
                          .upToFirstOccurrenceOf("\"", false, false);
    juce::MemoryBlock block;
    if (!block.fromBase64Encoding(text))
        return nullptr;
    return juce::AudioProcessor::getXmlFromBinary(block.getData(), (int) block.getSize());
}

// The "settings" element inside the state Ardour keeps for the plug-in (a
// base64 chunk in the session file that holds the module's component state).
std::unique_ptr<juce::XmlElement> StoredSettings(const juce::File& sessionFile)
{
    auto session = juce::XmlDocument::parse(sessionFile);
    if (session == nullptr)
        return nullptr;
    juce::MemoryBlock chunk;
    std::function<bool(const juce::XmlElement&)> find = [&](const juce::XmlElement& e)
    {
        if (e.hasTagName("Processor") && e.getStringAttribute("type") == "vst3" &&
            e.getStringAttribute("name") == "Vornell Lumivex")
            if (auto* vst3 = e.getChildByName("vst3"))
                if (auto* text = vst3->getChildByName("chunk"))
                {
                    juce::MemoryOutputStream decoded(chunk, false);
                    return juce::Base64::convertFromBase64(decoded, text->getAllSubText().trim());
                }
        for (auto* child : e.getChildIterator())
            if (find(*child))
                return true;
        return false;
    };
    if (!find(*session))
        return nullptr;
    // The component state starts with the framework's XML block ("VC2!").
    for (size_t i = 0; i + 4 <= chunk.getSize(); ++i)
        if (std::memcmp(chunk.begin() + i, "VC2!", 4) == 0)
            return juce::AudioProcessor::getXmlFromBinary(chunk.begin() + i, (int) (chunk.getSize() - i));
    return nullptr;
}
} // namespace

TEST_F(ArdourSession, SettingsSurviveTheProjectAndExportsRepeatExactly)
{
    const auto created = Session("create_session.lua");
    ASSERT_TRUE(created.ExitedWith(0)) << created.Describe();
    ASSERT_TRUE(created.output.contains("exported first")) << created.output;
    const auto reloaded = Session("reload_session.lua");
    ASSERT_TRUE(reloaded.ExitedWith(0)) << reloaded.Describe();
    ASSERT_TRUE(reloaded.output.contains("exported second")) << reloaded.output;

    // The parameters come back.
    const auto before = ParameterLines(created.output), after = ParameterLines(reloaded.output);
    EXPECT_EQ(before.size(), 6);
    EXPECT_EQ(after, before);
    EXPECT_TRUE(before.contains("param 1 1.0000") && before.contains("param 4 0.5000")) << before.joinIntoString("\n");

    // What Ardour stores decodes to our "settings" element.
    auto settings = StoredSettings(home.getChildFile("session/lumivex.ardour"));
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->getTagName(), "settings");
    EXPECT_EQ(settings->getStringAttribute("speedh"), "1.0000");
    EXPECT_EQ(settings->getStringAttribute("bloksize"), "0.5000");
    EXPECT_EQ(settings->getStringAttribute("xfade"), "0.0000");
    EXPECT_EQ(settings->getStringAttribute("pluginversion"), "326");
    EXPECT_EQ(settings->getStringAttribute("samplerate"), "48000");

    // The two exports are the same, sample for sample.
    const auto first = ReadWav(exports.getChildFile("first.wav"));
    ExpectTheSameSamples(first, ReadWav(exports.getChildFile("second.wav")));

    ExpectHalfSpeedBlocksOneQuarterNoteApart(first);
}

TEST_F(ArdourSession, Lv2ControlsAutomationAndSettingsSurviveTheProject)
{
    const auto created = Session("lv2_create_session.lua");
    ASSERT_TRUE(created.ExitedWith(0)) << created.Describe();
    ASSERT_TRUE(created.output.contains("exported first")) << created.output;
    const auto reloaded = Session("lv2_reload_session.lua", {"second"});
    ASSERT_TRUE(reloaded.ExitedWith(0)) << reloaded.Describe();
    ASSERT_TRUE(reloaded.output.contains("exported second")) << reloaded.output;

    // Ardour's own controls read the values it restored: "4th", the shortest Fade Offset, Half Speed
    // as its automation has it at the start.
    const auto controls = [](const juce::String& output)
    {
        juce::StringArray lines;
        for (const auto& line : juce::StringArray::fromLines(output))
            if (line.startsWith("control "))
                lines.add(line);
        return lines;
    };
    const juce::StringArray expected{"control Noise & Clicks = 0.0000", "control Half Speed = 0.0000",
                                     "control Quarter Speed = 0.0000",  "control Blend = 0.0000",
                                     "control Block Size = 2.0000",     "control Fade Offset = 0.1000"};
    EXPECT_EQ(controls(created.output), expected) << created.output;
    EXPECT_EQ(controls(reloaded.output), expected) << reloaded.output;

    // The plug-in's own state, as Ardour saved it again, agrees.
    const auto stored = SettingsInLv2State(NewestLv2State(home.getChildFile("session")));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->getStringAttribute("bloksize"), "0.5000");
    EXPECT_EQ(stored->getStringAttribute("xfade"), "0.0000");

    // The automation switched Half Speed on after two seconds of the export: the tone as it is before,
    // an octave lower after (past the pass-through to the next block and one silent block); the same in
    // both exports, sample for sample.
    const auto audio = ReadWav(exports.getChildFile("first.wav"));
    ExpectTheSameSamples(audio, ReadWav(exports.getChildFile("second.wav")));
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_NEAR(testsupport::ZeroCrossingFrequency(audio.getReadPointer(c), 4800, 91200, 48000.0), 3000.0, 5.0);
        EXPECT_NEAR(testsupport::ZeroCrossingFrequency(audio.getReadPointer(c), 150000, 190000, 48000.0), 1500.0, 15.0);
    }
}

TEST_F(ArdourSession, ASessionSavedWithTheLv2BundleOfThePreviousReleaseKeepsItsSixSettings)
{
    // Saved by Ardour with the bundle whose settings were LV2 properties (LV2 version 2.0): its state
    // holds "Noise & Clicks", "Half Speed" and "Blend" on, "4th", Fade Offset 0.6 (normalised); the
    // session has no values for the control ports that took the properties' place.
    const auto old = home.getChildFile("old");
    ASSERT_TRUE(juce::File(LUMIVEX_TEST_DATA).getChildFile("ardour-lv2-session-1.0").copyDirectoryTo(old));
    const auto opened =
        Run({luaTool.getFullPathName(), scripts.getChildFile("lv2_reload_session.lua").getFullPathName(),
             old.getFullPathName(), "lumivex", exports.getFullPathName()});
    ASSERT_TRUE(opened.ExitedWith(0)) << opened.Describe();
    ASSERT_TRUE(opened.output.contains("saved again")) << opened.output;

    const auto stored = SettingsInLv2State(NewestLv2State(old));
    ASSERT_NE(stored, nullptr);
    const std::pair<const char*, const char*> kept[] = {{"noise", "1.0000"},    {"speedh", "1.0000"},
                                                        {"speedq", "0.0000"},   {"speedblend", "1.0000"},
                                                        {"bloksize", "0.5000"}, {"xfade", "0.6000"}};
    for (const auto& [id, value] : kept)
        EXPECT_EQ(stored->getStringAttribute(id), value) << id << "\n" << opened.output;
}
