// What the Standalone program takes from its command line and its settings:
// the shared rules for tempo and time signature, the loop, the window's place.
#include "StationOptions.h"
#include "FileWatch.h"
#include "MusicalTime.h"
#include "WindowPlacement.h"

#include <gtest/gtest.h>

TEST(MusicalTime, OneRuleSetForTempoAndTimeSignature)
{
    struct Tempo
    {
        const char* text;
        double value; // 0: refused
    };
    const Tempo tempos[] = {{"128", 128.0}, {"92.5", 92.5}, {" 60 ", 60.0}, {"1", 1.0},     {"999", 999.0},
                            {"0.5", 0.0},   {"0", 0.0},     {"1000", 0.0},  {"-120", 0.0},  {"+120", 0.0},
                            {"1e2", 0.0},   {"12a", 0.0},   {"", 0.0},      {"1.", 0.0},    {".5", 0.0},
                            {"1.2.3", 0.0}, {"nan", 0.0},   {"inf", 0.0},   {"120,5", 0.0}, {"99999999999", 0.0}};
    for (const auto& t : tempos)
        EXPECT_EQ(MusicalTime::ParseTempo(t.text).value_or(0.0), t.value) << t.text;

    struct Signature
    {
        const char* text;
        int numerator, denominator; // 0: refused
    };
    const Signature signatures[] = {
        {"3/4", 3, 4},  {"6/8", 6, 8},  {" 7 / 16 ", 7, 16}, {"64/64", 64, 64}, {"1/1", 1, 1},         {"3/4/5", 0, 0},
        {"99/4", 0, 0}, {"3/5", 0, 0},  {"0/4", 0, 0},       {"4/0", 0, 0},     {"4/128", 0, 0},       {"34", 0, 0},
        {"-3/4", 0, 0}, {"3/-4", 0, 0}, {"/4", 0, 0},        {"4/", 0, 0},      {"9999999999/4", 0, 0}};
    for (const auto& t : signatures)
    {
        const auto parsed = MusicalTime::ParseTimeSignature(t.text);
        EXPECT_EQ(parsed.has_value(), t.numerator != 0) << t.text;
        if (parsed)
        {
            EXPECT_EQ(*parsed, (MusicalTime::TimeSignature{t.numerator, t.denominator})) << t.text;
            EXPECT_EQ(MusicalTime::ParseTimeSignature(MusicalTime::FormatTimeSignature(*parsed)), parsed);
        }
    }
    for (const double bpm : {1.0, 92.5, 120.0, 133.33, 999.0})
        EXPECT_EQ(MusicalTime::ParseTempo(MusicalTime::FormatTempo(bpm)), bpm);
}

TEST(StationOptions, EveryWrongOptionIsRefusedWithAMessage)
{
    const auto here = juce::File::getCurrentWorkingDirectory();
    struct Case
    {
        juce::StringArray args;
        const char* says; // nullptr: accepted
    };
    const Case cases[] = {
        {{"song.wav", "--bpm", "128", "--time-signature", "3/4", "--loop", "17:20"}, nullptr},
        {{"--bpm=92.5"}, nullptr},
        {{"song.wav", "--downbeat", "0.37"}, nullptr},
        {{"--analyse", "song.wav"}, nullptr},
        {{"song.wav", "--downbeat", "-1"}, "--downbeat wants seconds from the start of the file"},
        {{"song.wav", "--downbeat", "soon"}, "--downbeat wants seconds"},
        {{"--downbeat", "1"}, "--downbeat needs a FILE"},
        {{"--analyse", "a.wav", "b.wav"}, "--analyse takes its file as its value"},
        {{"--bpm", "0.5"}, "--bpm wants a tempo from 1 to 999"},
        {{"--bpm", "1000"}, "--bpm wants"},
        {{"--bpm"}, "--bpm needs a value"},
        {{"--time-signature", "3/4/5"}, "--time-signature wants N/D"},
        {{"--time-signature", "99/4"}, "--time-signature wants N/D"},
        {{"song.wav", "--loop", "1:2:3"}, "--loop wants bars A:B"},
        {{"song.wav", "--loop", "9:3"}, "--loop wants bars A:B"},
        {{"song.wav", "--loop", "0:3"}, "--loop wants bars A:B"},
        {{"--loop", "1:2"}, "--loop needs a FILE"},
        {{"a.wav", "b.wav"}, "unexpected argument b.wav"},
        {{"--speed"}, "unknown option --speed"},
    };
    for (const auto& c : cases)
    {
        StationOptions options;
        const auto problem = StationOptions::Parse(c.args, here, options);
        if (c.says == nullptr)
        {
            EXPECT_FALSE(problem) << c.args.joinIntoString(" ") << ": " << problem.value_or("");
        }
        else
        {
            ASSERT_TRUE(problem) << c.args.joinIntoString(" ");
            EXPECT_TRUE(problem->contains(c.says)) << *problem;
        }
    }

    // The loop against the file on its grid: bars 17 to 20 of a 6-second file at 120 in 4/4 (3 bars) are not
    // there; the last bar may be cut short by the file's end. With bar 1 half a second in, bar 4 starts at
    // 6.5 s: a file of 6.5 s ends before it, one of 6.6 s holds a little of it.
    PlayClock clock;
    StationOptions options;
    ASSERT_FALSE(StationOptions::Parse({"song.wav", "--loop", "17:20"}, here, options));
    const auto past = options.CheckLoop(6.0, clock);
    ASSERT_TRUE(past);
    EXPECT_TRUE(past->contains("past the end of song.wav, which has 3 bars")) << *past;
    ASSERT_FALSE(StationOptions::Parse({"song.wav", "--loop", "2:4"}, here, options));
    EXPECT_FALSE(options.CheckLoop(6.5, clock));
    EXPECT_TRUE(options.CheckLoop(6.0, clock));
    clock.SetGrid(TempoMap::Steady(120.0, 0.5));
    EXPECT_TRUE(options.CheckLoop(6.5, clock));
    EXPECT_FALSE(options.CheckLoop(6.6, clock));
}

TEST(WindowPlacement, TheWindowOpensOnAScreenWhereAndAsLargeAsItWas)
{
    const WindowPlacement::Sizes sizes{{640, 700}, {480, 560}};
    const juce::Array<juce::Rectangle<int>> screens{juce::Rectangle<int>(0, 0, 1920, 1050),
                                                    juce::Rectangle<int>(1920, 0, 1280, 1024)};
    const auto centred = juce::Rectangle<int>(640, 700).withCentre({960, 525});
    struct Case
    {
        const char* saved;
        juce::Rectangle<int> expected;
    };
    const Case cases[] = {
        {"100 80 640 700", {100, 80, 640, 700}},
        {"100 80 1200 900", {100, 80, 1200, 900}},   // resized: kept
        {"2000 100 900 800", {2000, 100, 900, 800}}, // on the second screen
        {"100 80 128 128", {100, 80, 640, 700}},     // closed before it was sized: the normal size
        {"2000 0 1900 1000", {2000, 0, 640, 700}},   // larger than the screen it is on now
        {"fs 100 80 640 700", {100, 80, 640, 700}},
        {"5000 3000 640 700", centred}, // a screen that has gone
        {"-400 80 640 700", centred},   // mostly off the left edge
        {"100 -30 640 700", centred},   // the title bar above the screen
        {"", centred},
        {"garbage", centred},
        {"1 2 3", centred},
        {"99999999999 0 640 700", centred},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowPlacement::Place(c.saved, sizes, screens), c.expected) << c.saved;

    EXPECT_TRUE(WindowPlacement::WorthSaving({100, 80, 640, 700}, sizes, screens));
    EXPECT_TRUE(WindowPlacement::WorthSaving({100, 80, 1200, 900}, sizes, screens));
    EXPECT_FALSE(WindowPlacement::WorthSaving({100, 80, 128, 128}, sizes, screens));
    EXPECT_FALSE(WindowPlacement::WorthSaving({-1000, 80, 640, 700}, sizes, screens));
    EXPECT_FALSE(WindowPlacement::WorthSaving({0, 0, 3000, 1000}, sizes, screens)) << "larger than any screen";
}

TEST(FileWatch, ANewVersionIsReadOnlyOnceItRests)
{
    const auto folder = juce::File::createTempFile("lumivex-watch");
    ASSERT_TRUE(folder.createDirectory());
    const auto file = folder.getChildFile("mix.wav");
    file.replaceWithText("version 1");
    FileWatch watch;
    watch.Watch(file, *FileIdentity::Of(file));
    EXPECT_EQ(watch.Poll(0.0), FileWatch::State::same);
    // Being written: changing while it changes, settled a second after it last changed.
    file.replaceWithText("version 2, half");
    EXPECT_EQ(watch.Poll(10.0), FileWatch::State::changing);
    file.appendText(" and the rest");
    EXPECT_EQ(watch.Poll(10.8), FileWatch::State::changing);
    EXPECT_EQ(watch.Poll(11.5), FileWatch::State::changing) << "the last change was at 10.8";
    EXPECT_EQ(watch.Poll(11.9), FileWatch::State::settled);
    // Gone, and back.
    ASSERT_TRUE(file.deleteFile());
    EXPECT_EQ(watch.Poll(20.0), FileWatch::State::gone);
    file.replaceWithText("version 3");
    EXPECT_EQ(watch.Poll(21.0), FileWatch::State::changing);
    EXPECT_EQ(watch.Poll(22.0), FileWatch::State::settled);
    folder.deleteRecursively();
}
