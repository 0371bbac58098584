// What the Standalone program takes from its command line: every option, and every wrong one refused with
// its message.
#include "StationOptions.h"

#include <gtest/gtest.h>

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
