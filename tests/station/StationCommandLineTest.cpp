// The Standalone program's command line, run as a user runs it and with no display: its mistakes said before
// any window, and --analyse's JSON for scripts.
#include "ChildProcessRun.h"
#include "DrumPattern.h"
#include "Signals.h"

#include <gtest/gtest.h>

TEST(StationCommandLine, MistakesEndTheProgramBeforeAnyWindow)
{
    // Run without a display: a mistake found before the window must be reported as itself, not as the
    // missing display.
    const auto folder = juce::File::createTempFile("lumivex-standalone");
    ASSERT_TRUE(folder.createDirectory());
    const auto song = testsupport::WriteWav(folder.getChildFile("song.wav"),
                                            testsupport::Sine(3000.0, 44100.0, 6 * 44100, 0.3f), 44100.0, 16);
    const auto text = folder.getChildFile("notes.wav");
    text.replaceWithText("These are notes for the session, not audio.");
    const auto path = song.getFullPathName();
    struct Case
    {
        juce::StringArray args;
        int exitCode;
        const char* says;
    };
    const auto missing = folder.getChildFile("missing.wav").getFullPathName();
    const auto missingMessage = missing + ": no such file",
               textMessage = text.getFullPathName() + ": not an audio file",
               folderMessage = folder.getFullPathName() + ": is a folder";
    const Case cases[] = {
        {{"--help"}, 0, "--loop A:B"},
        {{"--help"}, 0, "plays FILE (WAV, RF64, Wave64, AIFF, CAF, FLAC, MP3, Ogg Vorbis or Opus)"},
        {{"--help"}, 0, "--analyse FILE"},
        // The whole path, and what is wrong with it.
        {{missing}, 1, missingMessage.toRawUTF8()},
        {{text.getFullPathName()}, 1, textMessage.toRawUTF8()},
        {{folder.getFullPathName()}, 1, folderMessage.toRawUTF8()},
        {{path, "--loop", "17:20"}, 2, "goes past the end of song.wav, which has 3 bars"},
        {{path, "--loop", "1:2:3"}, 2, "--loop wants bars A:B"},
        {{path, "--bpm", "0.5"}, 2, "--bpm wants a tempo from 1 to 999"},
        {{path, "--time-signature", "3/4/5"}, 2, "--time-signature wants N/D"},
        {{path, "--time-signature", "99/4"}, 2, "--time-signature wants N/D"},
        {{path, "--loop", "2:3"}, 1, "no display"},
        {{}, 1, "no display"},
        // --analyse says what it cannot read as opening the file does.
        {{"--analyse", missing}, 1, missingMessage.toRawUTF8()},
        {{"--analyse", text.getFullPathName()}, 1, textMessage.toRawUTF8()},
        {{"--analyse", path, path}, 2, "--analyse takes its file as its value"},
    };
    juce::StringPairArray environment;
    environment.set("DISPLAY", "");
    environment.set("XDG_CONFIG_HOME", folder.getChildFile("config").getFullPathName());
    for (const auto& c : cases)
    {
        juce::StringArray command{LUMIVEX_STANDALONE};
        command.addArray(c.args);
        const auto outcome = testsupport::RunProcess(command, 30000, environment);
        EXPECT_TRUE(outcome.ExitedWith(c.exitCode) && outcome.output.contains(c.says))
            << c.args.joinIntoString(" ") << ": " << outcome.Describe();
        // Nothing from the audio libraries (ALSA's sequencer, JACK's servers) on the way.
        EXPECT_FALSE(outcome.output.contains("ALSA lib") || outcome.output.contains("connect to server"))
            << c.args.joinIntoString(" ") << ": " << outcome.output;
    }
    folder.deleteRecursively();
}

TEST(StationCommandLine, AnalyseGivesScriptsTheBeatAsJson)
{
    // No display needed: one JSON object on the output, exit 0.
    const auto folder = juce::File::createTempFile("lumivex-analyse");
    ASSERT_TRUE(folder.createDirectory());
    const auto song = testsupport::DrumsWithALeadIn(folder.getChildFile("mix.wav"));
    juce::StringPairArray environment;
    environment.set("DISPLAY", "");
    environment.set("XDG_CONFIG_HOME", folder.getChildFile("config").getFullPathName());
    const auto outcome =
        testsupport::RunProcess({LUMIVEX_STANDALONE, "--analyse", song.getFullPathName()}, 60000, environment);
    ASSERT_TRUE(outcome.ExitedWith(0)) << outcome.Describe();
    const auto json = juce::JSON::parse(outcome.output.trim());
    ASSERT_TRUE(json.isObject()) << outcome.output;
    EXPECT_NEAR((double) json["tempo"], 128.0, 0.05);
    EXPECT_NEAR((double) json["first_downbeat"], 0.37, 0.01);
    EXPECT_EQ(json["source"].toString(), "detected");
    EXPECT_TRUE((bool) json["steady"]);
    const auto* beats = json["beats"].getArray();
    ASSERT_NE(beats, nullptr);
    EXPECT_EQ(beats->size(), 48) << "twelve bars of four";
    EXPECT_NEAR((double) (*beats)[4] - (double) (*beats)[0], 4 * 60.0 / 128.0, 0.005);
    EXPECT_EQ(outcome.output.trim().indexOfChar('\n'), -1) << "one line, nothing else";
    EXPECT_EQ(json["time_signature"].toString(), "4/4");
    const auto* bars = json["downbeats"].getArray();
    ASSERT_TRUE(bars != nullptr && bars->size() == 12) << "twelve bars";
    EXPECT_NEAR((double) (*bars)[0], (double) json["first_downbeat"], 1e-3);
    EXPECT_GT((double) json["confidence"], 0.5);
    EXPECT_FALSE(json.hasProperty("tempo_map")) << "a steady tempo has no map";

    // The metre found, and the one given: in 6/8 a bar is two beats; --time-signature 3/4 counts its bars in
    // three quarter notes (two of the same dotted quarters), and `--` ends the options as in the other forms.
    const auto six = juce::File(LUMIVEX_TEST_DATA).getChildFile("beat/afrocuban-144.ogg").getFullPathName();
    for (const auto& [given, perBar] : {std::pair{juce::String(), 2}, std::pair{juce::String("3/4"), 2}})
    {
        juce::StringArray command{LUMIVEX_STANDALONE, "--analyse", six};
        if (given.isNotEmpty())
            command = {LUMIVEX_STANDALONE, "--time-signature", given, "--analyse", six};
        const auto run = testsupport::RunProcess(command, 60000, environment);
        ASSERT_TRUE(run.ExitedWith(0)) << run.Describe();
        const auto found = juce::JSON::parse(run.output.trim());
        EXPECT_EQ(found["time_signature"].toString(), given.isNotEmpty() ? given : juce::String("6/8"));
        const auto* b = found["beats"].getArray();
        const auto* d = found["downbeats"].getArray();
        ASSERT_TRUE(b != nullptr && d != nullptr && b->size() > 8 && d->size() > 2);
        EXPECT_NEAR((double) (*d)[1] - (double) (*d)[0], perBar * ((double) (*b)[1] - (double) (*b)[0]), 0.01);
        EXPECT_NEAR((double) found["tempo"], 144.0, 0.3) << "quarter notes per minute either way";
    }
    folder.deleteRecursively();
}
