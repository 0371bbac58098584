// The beat found in generated drum patterns of known tempo and downbeat: the tempo to within 0.05 quarter
// notes per minute from 70 to 180 with no octave error, bar 1 to within 10 ms, a ramp's beats followed.
#include "BeatAnalysis.h"
#include "DrumPattern.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Style = testsupport::DrumPattern::Style;

BeatAnalysis Analyse(const testsupport::DrumPattern& pattern)
{
    const auto audio = pattern.Render();
    return BeatAnalysis::FromSamples(audio.data(), (int) audio.size(), pattern.sampleRate, std::nullopt, 4);
}

/** The share of true beats with a found beat within `tolerance` seconds. */
double ShareFound(const std::vector<double>& truth, const std::vector<double>& found, double tolerance)
{
    int near = 0;
    for (const double t : truth)
    {
        double closest = 1e9;
        for (const double b : found)
            closest = std::min(closest, std::abs(b - t));
        near += closest <= tolerance ? 1 : 0;
    }
    return (double) near / (double) truth.size();
}
} // namespace

TEST(BeatAnalysis, SteadyPatternsGiveTheirTempoAndFirstDownbeat)
{
    struct Case
    {
        Style style;
        double tempo, leadIn, jitter;
    };
    // The range's ends, both sides of every octave that could be mistaken (70/140, 87/174, 90/180), and
    // each style; lead-ins of silence before bar 1, and a drummer's few milliseconds of timing.
    const Case cases[] = {
        {Style::rock, 70.0, 0.37, 0.0},   {Style::rock, 75.0, 0.1, 0.004},  {Style::rock, 88.0, 0.3, 0.0},
        {Style::rock, 97.0, 0.0, 0.0},    {Style::rock, 128.0, 0.37, 0.0},  {Style::rock, 155.0, 0.1, 0.004},
        {Style::house, 124.0, 1.2, 0.0},  {Style::house, 150.0, 0.3, 0.0},  {Style::house, 180.0, 0.5, 0.0},
        {Style::breaks, 165.0, 0.2, 0.0}, {Style::breaks, 174.0, 0.2, 0.0}, {Style::hiphop, 72.0, 0.3, 0.003},
        {Style::hiphop, 85.0, 0.8, 0.0},  {Style::hiphop, 92.0, 0.8, 0.0},
    };
    for (const auto& c : cases)
    {
        testsupport::DrumPattern pattern;
        pattern.style = c.style;
        pattern.startTempo = pattern.endTempo = c.tempo;
        pattern.bars = 16;
        pattern.leadInSeconds = c.leadIn;
        pattern.jitterSeconds = c.jitter;
        const auto found = Analyse(pattern);
        ASSERT_TRUE(found.tempo && found.firstDownbeat) << pattern.Name();
        EXPECT_NEAR(*found.tempo, c.tempo, 0.05) << pattern.Name();
        EXPECT_NEAR(*found.firstDownbeat, c.leadIn, 0.010) << pattern.Name();
        EXPECT_TRUE(found.steady) << pattern.Name() << ": drift " << found.drift;
        EXPECT_EQ(found.source, BeatAnalysis::Source::detected);
        EXPECT_GE(ShareFound(pattern.BeatTimes(), found.beats, 0.015), 0.95) << pattern.Name();
        // Steady: the grid is one tempo with bar 1 at the first downbeat.
        const auto grid = found.Grid(false, 4);
        ASSERT_TRUE(grid);
        EXPECT_TRUE(grid->IsSteady());
        EXPECT_NEAR(grid->Origin(), c.leadIn, 0.010) << pattern.Name();
    }
}

TEST(BeatAnalysis, ATempoThatMovesIsFollowedBeatByBeat)
{
    // 100 to 120 over 48 bars, and back down: the beats are found within 15 ms, the tempo counts as
    // moving, and the map through them keeps every beat within its tolerance.
    for (const auto& [from, to] : {std::pair{100.0, 120.0}, std::pair{120.0, 100.0}})
    {
        testsupport::DrumPattern pattern;
        pattern.style = from < to ? Style::rock : Style::house;
        pattern.startTempo = from;
        pattern.endTempo = to;
        pattern.bars = 48;
        pattern.leadInSeconds = 0.5;
        const auto truth = pattern.BeatTimes();
        const auto found = Analyse(pattern);
        ASSERT_TRUE(found.tempo) << pattern.Name();
        EXPECT_FALSE(found.steady) << pattern.Name();
        EXPECT_GE(ShareFound(truth, found.beats, 0.015), 0.95) << pattern.Name();
        EXPECT_NEAR(*found.tempo, 60.0 * (double) (truth.size() - 1) / (truth.back() - truth.front()), 0.05)
            << "the mean tempo";
        const auto map = found.Grid(true, 4);
        ASSERT_TRUE(map);
        EXPECT_FALSE(map->IsSteady());
        for (size_t i = 0; i < truth.size(); ++i)
            EXPECT_NEAR(map->SecondsAt((double) i), truth[i], 0.015 + BeatAnalysis::mapTolerance) << "beat " << i;
        EXPECT_NEAR(map->SlowestTempo(), std::min(from, to), 2.0);
        EXPECT_NEAR(map->FastestTempo(), std::max(from, to), 2.0);
    }
}

TEST(BeatAnalysis, SilenceAndNoiseHaveNoBeat)
{
    std::vector<float> silence(44100 * 10, 0.0f), noise(44100 * 10);
    std::uint32_t state = 1;
    for (auto& x : noise)
        x = (float) ((state = state * 1664525u + 1013904223u) >> 8) / 8388608.0f - 1.0f;
    for (const auto* audio : {&silence, &noise})
    {
        const auto found = BeatAnalysis::FromSamples(audio->data(), (int) audio->size(), 44100.0, std::nullopt, 4);
        EXPECT_FALSE(found.tempo);
        EXPECT_FALSE(found.Grid(false, 4));
        EXPECT_EQ(found.ToJson(),
                  R"({"tempo": null, "first_downbeat": null, "source": "detected", "steady": true, "beats": []})");
    }
    // Too short to hold a beat.
    const auto found = BeatAnalysis::FromSamples(noise.data(), 100, 44100.0, std::nullopt, 4);
    EXPECT_FALSE(found.tempo);
}

TEST(BeatAnalysis, ATagsTempoIsKeptAndOnlyTheBeatsPlacesAreFound)
{
    testsupport::DrumPattern pattern;
    pattern.startTempo = pattern.endTempo = 87.0;
    pattern.style = Style::breaks; // as fast as it is slow: the tag says which
    pattern.leadInSeconds = 0.25;
    const auto audio = pattern.Render();
    const auto found = BeatAnalysis::FromSamples(audio.data(), (int) audio.size(), pattern.sampleRate, 87.0, 4);
    ASSERT_TRUE(found.tempo && found.firstDownbeat);
    EXPECT_EQ(*found.tempo, 87.0);
    EXPECT_EQ(found.source, BeatAnalysis::Source::tag);
    EXPECT_NEAR(*found.firstDownbeat, 0.25, 0.010);
    EXPECT_TRUE(found.ToJson().startsWith(R"({"tempo": 87.0, "first_downbeat": 0.2)")) << found.ToJson();
    EXPECT_TRUE(found.ToJson().contains(R"("source": "tag", "steady": true, "beats": [0.2)")) << found.ToJson();
}
