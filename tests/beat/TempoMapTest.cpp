// The file's musical time: positions and tempi worked out by hand, bars before bar 1, maps through beats,
// the corrections.
#include "TempoMap.h"

#include <gtest/gtest.h>

TEST(TempoMap, ASteadyTempoCountsFromItsOrigin)
{
    // 120 quarter notes per minute from 0.5 s: a quarter note every half second, beat -1 in the lead-in.
    const auto map = TempoMap::Steady(120.0, 0.5);
    const std::pair<double, double> at[] = {{0.5, 0.0}, {1.0, 1.0}, {2.75, 4.5}, {0.0, -1.0}, {-1.5, -4.0}};
    for (const auto& [seconds, beats] : at)
    {
        EXPECT_DOUBLE_EQ(map.BeatAt(seconds), beats) << seconds;
        EXPECT_DOUBLE_EQ(map.SecondsAt(beats), seconds) << beats;
        EXPECT_EQ(map.TempoAt(seconds), 120.0);
    }
    EXPECT_TRUE(map.IsSteady());
    EXPECT_EQ(map.Origin(), 0.5);
    // From 0 the position is the plain tempo's to the bit: the effect sees what it always saw.
    const auto plain = TempoMap::Steady(97.0, 0.0);
    for (const double seconds : {0.1, 1.7, 33.3, 601.05})
        EXPECT_EQ(plain.BeatAt(seconds), seconds * 97.0 / 60.0) << seconds;
}

TEST(TempoMap, AMapChangesTempoAtItsKnots)
{
    // 60 per minute for 4 beats from 1 s, then 120: beat 4 at 5 s, beat 6 at 6 s; before 1 s at 60, after
    // 6 s at 120.
    const auto map = TempoMap::Through({{1.0, 0.0, 0.0}, {5.0, 4.0, 0.0}, {6.0, 6.0, 0.0}});
    const struct
    {
        double seconds, beats, tempo;
    } at[] = {{0.0, -1.0, 60.0}, {3.0, 2.0, 60.0}, {5.0, 4.0, 120.0}, {5.5, 5.0, 120.0}, {8.0, 10.0, 120.0}};
    for (const auto& a : at)
    {
        EXPECT_DOUBLE_EQ(map.BeatAt(a.seconds), a.beats) << a.seconds;
        EXPECT_DOUBLE_EQ(map.SecondsAt(a.beats), a.seconds) << a.beats;
        EXPECT_EQ(map.TempoAt(a.seconds), a.tempo) << a.seconds;
    }
    EXPECT_FALSE(map.IsSteady());
    EXPECT_DOUBLE_EQ(map.MeanTempo(), 72.0); // 6 beats in 5 s
    EXPECT_EQ(map.SlowestTempo(), 60.0);
    EXPECT_EQ(map.FastestTempo(), 120.0);
    // Points that do not rise are dropped; fewer than two give 120 from 0.
    EXPECT_EQ(TempoMap::Through({{1.0, 0.0, 0.0}, {1.0, 1.0, 0.0}, {2.0, 2.0, 0.0}}),
              TempoMap::Through({{1.0, 0.0, 0.0}, {2.0, 2.0, 0.0}}));
    EXPECT_EQ(TempoMap::Through({{1.0, 0.0, 0.0}}), TempoMap::Steady(120.0, 0.0));
}

TEST(TempoMap, BeatsMakeAsFewKnotsAsTheToleranceAllows)
{
    // Steady beats: the two ends only. Beats that slow down after bar 2: a knot on that bar line.
    std::vector<double> steady, slowing;
    for (int i = 0; i < 16; ++i)
        steady.push_back(0.3 + 0.5 * i);
    const auto straight = TempoMap::FromBeats(steady, 0, 4, 0.01);
    EXPECT_EQ(straight.Knots().size(), 2u);
    EXPECT_DOUBLE_EQ(straight.TempoAt(1.0), 120.0);
    for (int i = 0; i < 16; ++i)
        slowing.push_back(i <= 8 ? 0.5 * i : 4.0 + 0.75 * (i - 8));
    const auto map = TempoMap::FromBeats(slowing, 0, 4, 0.01);
    ASSERT_EQ(map.Knots().size(), 3u);
    EXPECT_DOUBLE_EQ(map.Knots()[1].seconds, 4.0);
    EXPECT_DOUBLE_EQ(map.Knots()[1].beats, 8.0);
    EXPECT_DOUBLE_EQ(map.TempoAt(2.0), 120.0);
    EXPECT_DOUBLE_EQ(map.TempoAt(6.0), 80.0);
    // The downbeat labels the beats: with bar 1 on the third beat, the first beat is -2.
    EXPECT_DOUBLE_EQ(TempoMap::FromBeats(steady, 2, 4, 0.01).BeatAt(0.3), -2.0);
}

TEST(TempoMap, CorrectionsMoveTheGridAsADjProgramDoes)
{
    const auto map = TempoMap::Steady(100.0, 1.0);
    const auto halved = map.Scaled(0.5), doubled = map.Scaled(2.0);
    EXPECT_EQ(halved.TempoAt(0.0), 50.0);
    EXPECT_EQ(doubled.TempoAt(0.0), 200.0);
    EXPECT_EQ(halved.Origin(), 1.0) << "bar 1 stays put";
    EXPECT_DOUBLE_EQ(map.Shifted(0.01).Origin(), 1.01);
    // The bar lines a beat later: beat 1 (1.6 s) becomes bar 1.
    EXPECT_DOUBLE_EQ(map.Relabelled(1.0).Origin(), 1.6);
    EXPECT_EQ(map.Relabelled(1.0).TempoAt(5.0), 100.0);
}
