// The beat found in generated drum patterns of known tempo and downbeat (the tempo to within 0.05 quarter
// notes per minute from 70 to 180 with no octave mistaken, bar 1 to within 10 ms, a ramp's beats followed),
// and in excerpts of real arrangements from the beat corpus, each of a kind the tracker once got wrong.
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
    return BeatAnalysis::FromSamples(audio.data(), (int) audio.size(), pattern.sampleRate, std::nullopt);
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
    return truth.empty() ? 0.0 : (double) near / (double) truth.size();
}

/** The F-measure at 70 ms: found beats near a true one, each true beat used once. */
double FMeasure(const std::vector<double>& truth, const std::vector<double>& found)
{
    std::vector<bool> used(found.size(), false);
    int hits = 0;
    for (const double t : truth)
        for (std::size_t i = 0; i < found.size(); ++i)
            if (!used[i] && std::abs(found[i] - t) <= 0.070)
            {
                used[i] = true;
                ++hits;
                break;
            }
    if (hits == 0)
        return 0.0;
    const double precision = (double) hits / (double) found.size(), recall = (double) hits / (double) truth.size();
    return 2.0 * precision * recall / (precision + recall);
}

std::vector<double> Numbers(const juce::var& list)
{
    std::vector<double> out;
    if (const auto* array = list.getArray())
        for (const auto& v : *array)
            out.push_back((double) v);
    return out;
}

juce::File BeatData() { return juce::File(LUMIVEX_TEST_DATA).getChildFile("beat"); }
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
        const auto analysis = Analyse(pattern);
        ASSERT_TRUE(analysis.tempo && analysis.found) << pattern.Name();
        const auto& found = *analysis.found;
        EXPECT_NEAR(*analysis.tempo, c.tempo, 0.05) << pattern.Name();
        EXPECT_NEAR(found.firstDownbeat, c.leadIn, 0.010) << pattern.Name();
        EXPECT_TRUE(found.steady) << pattern.Name() << ": " << found.steadiness;
        EXPECT_EQ(found.signature, (MusicalTime::TimeSignature{4, 4})) << pattern.Name();
        EXPECT_EQ(analysis.source, BeatAnalysis::Source::found);
        EXPECT_GE(ShareFound(pattern.BeatTimes(), found.beats, 0.015), 0.95) << pattern.Name();
        // Steady: the grid is one tempo with bar 1 at the first downbeat.
        const auto grid = analysis.Grid(false);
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
        const auto analysis = Analyse(pattern);
        ASSERT_TRUE(analysis.tempo && analysis.found) << pattern.Name();
        EXPECT_FALSE(analysis.found->steady) << pattern.Name();
        EXPECT_GE(ShareFound(truth, analysis.found->beats, 0.015), 0.95) << pattern.Name();
        EXPECT_NEAR(*analysis.tempo, 60.0 * (double) (truth.size() - 1) / (truth.back() - truth.front()), 0.05)
            << "the mean tempo";
        const auto map = analysis.Grid(true);
        ASSERT_TRUE(map);
        EXPECT_FALSE(map->IsSteady());
        for (size_t i = 0; i < truth.size(); ++i)
            EXPECT_NEAR(map->SecondsAt((double) i), truth[i], 0.015 + BeatAnalysis::mapTolerance) << "beat " << i;
        EXPECT_NEAR(map->SlowestTempo(), std::min(from, to), 2.0);
        EXPECT_NEAR(map->FastestTempo(), std::max(from, to), 2.0);
    }
}

TEST(BeatAnalysis, NoiseATonesAndSilenceHaveNoBeat)
{
    // White noise, noise at a tremolo's 3.3 Hz (periodic, but no music), random bursts like rain, a steady
    // tone, silence; and a file too short to hold a beat.
    constexpr int rate = 44100, length = rate * 20;
    std::vector<std::vector<float>> cases(5, std::vector<float>((std::size_t) length, 0.0f));
    std::uint32_t state = 1;
    const auto random = [&] { return (float) ((state = state * 1664525u + 1013904223u) >> 8) / 8388608.0f - 1.0f; };
    for (int i = 0; i < length; ++i)
    {
        const float white = random();
        cases[0][(std::size_t) i] = 0.5f * white;
        cases[1][(std::size_t) i] =
            0.5f * white * (0.6f + 0.4f * std::sin(2.0f * 3.14159265f * 3.3f * (float) i / rate));
        cases[3][(std::size_t) i] = 0.5f * std::sin(2.0f * 3.14159265f * 440.0f * (float) i / rate);
    }
    for (int burst = 0; burst < 80; ++burst)
    {
        const auto at = (int) ((random() * 0.5f + 0.5f) * (float) (length - rate));
        for (int i = 0; i < 2000; ++i)
            cases[2][(std::size_t)(at + i)] += 0.8f * random() * std::exp(-(float) i / 400.0f);
    }
    for (std::size_t c = 0; c < cases.size(); ++c)
    {
        const auto found = BeatAnalysis::FromSamples(cases[c].data(), length, rate, std::nullopt);
        EXPECT_FALSE(found.tempo) << "case " << c;
        EXPECT_FALSE(found.Grid(false)) << "case " << c;
        EXPECT_EQ(found.ToJson(), R"({"tempo": null, "first_downbeat": null, "source": "detected", "steady": null, )"
                                  R"("beats": [], "time_signature": null, "downbeats": [], "confidence": null})")
            << "case " << c;
    }
    EXPECT_FALSE(BeatAnalysis::FromSamples(cases[0].data(), 100, rate, std::nullopt).tempo);
}

TEST(BeatAnalysis, ATagsTempoIsKeptAndOnlyTheBeatsPlacesAreFound)
{
    testsupport::DrumPattern pattern;
    pattern.startTempo = pattern.endTempo = 87.0;
    pattern.style = Style::breaks; // as fast as it is slow: the tag says which
    pattern.leadInSeconds = 0.25;
    const auto audio = pattern.Render();
    const auto found = BeatAnalysis::FromSamples(audio.data(), (int) audio.size(), pattern.sampleRate, 87.0);
    ASSERT_TRUE(found.tempo && found.found);
    EXPECT_EQ(*found.tempo, 87.0);
    EXPECT_EQ(found.source, BeatAnalysis::Source::tag);
    EXPECT_NEAR(found.found->firstDownbeat, 0.25, 0.010);
    EXPECT_TRUE(found.ToJson().startsWith(R"({"tempo": 87.0, "first_downbeat": 0.2)")) << found.ToJson();
    EXPECT_TRUE(found.ToJson().contains(R"("source": "tag", "steady": true, "beats": [0.2)")) << found.ToJson();
}

TEST(BeatAnalysis, RealArrangementsOfEachKindOnceGotWrong)
{
    // Excerpts of the beat corpus (tools/beateval/excerpts.py cuts them, with their truth): the beats within
    // 70 ms, the tempo at its level (and within 0.1 where it is steady), bar 1, the metre, steady or moving.
    const auto table = juce::JSON::parse(BeatData().getChildFile("excerpts.json"));
    ASSERT_TRUE(table.isArray() && table.size() >= 7);
    for (const auto& excerpt : *table.getArray())
    {
        const auto name = excerpt["file"].toString();
        const auto truthBeats = Numbers(excerpt["beats"]);
        const auto truthBars = Numbers(excerpt["downbeats"]);
        juce::String problem;
        const auto analysis = BeatAnalysis::Run(BeatData().getChildFile(name), std::nullopt, nullptr, problem);
        ASSERT_TRUE(analysis && analysis->found) << name << ": " << problem;
        const auto& found = *analysis->found;
        SCOPED_TRACE((name + " (" + excerpt["what"].toString() + ")").toStdString());
        if (name.startsWith("charleston"))
        {
            // The one the analysis is unsure of: it says so, and its next likeliest reading is the right one.
            EXPECT_LT(found.confidence, BeatFinding::sure);
            ASSERT_FALSE(found.alternatives.empty());
            EXPECT_EQ(found.alternatives[0].reading, "twice the tempo");
            EXPECT_NEAR(found.alternatives[0].tempo, (double) excerpt["tempo"], 0.2);
            continue;
        }
        EXPECT_GE(found.confidence, BeatFinding::sure);
        EXPECT_GE(FMeasure(truthBeats, found.beats), 0.95);
        EXPECT_EQ(MusicalTime::FormatTimeSignature(found.signature), excerpt["time_signature"].toString());
        EXPECT_NEAR(found.firstDownbeat, truthBars.front(), 0.070) << "bar 1";
        EXPECT_EQ(found.steady, (bool) excerpt["steady"]) << found.steadiness;
        if (found.steady)
            EXPECT_NEAR(found.tempo, (double) excerpt["tempo"], 0.2) << "(half a beat over 30 s)";
        else
        {
            // The medley: a map that holds both sections' tempi.
            const auto map = analysis->Grid(true);
            ASSERT_TRUE(map);
            for (const auto& tempo : *excerpt["tempi"].getArray())
                EXPECT_NEAR(map->TempoAt(std::abs((double) tempo - 153.0) < 1.0 ? 20.0 : 60.0), (double) tempo,
                            0.03 * (double) tempo);
        }
    }
}

TEST(BeatAnalysis, ScriptsGetTheMetreBarLinesConfidenceAndMap)
{
    // 6/8 from the music: two dotted-quarter beats a bar, and a tempo in quarter notes; a moving tempo's
    // map for scripts; and what the user's signature makes of the bars.
    juce::String problem;
    const auto six = BeatAnalysis::Run(BeatData().getChildFile("afrocuban-144.ogg"), std::nullopt, nullptr, problem);
    ASSERT_TRUE(six && six->found);
    const auto json = juce::JSON::parse(six->ToJson());
    EXPECT_EQ(json["time_signature"].toString(), "6/8");
    const auto beats = Numbers(json["beats"]), bars = Numbers(json["downbeats"]);
    ASSERT_GE(bars.size(), 4u);
    EXPECT_NEAR(bars[1] - bars[0], 2.0 * (beats[1] - beats[0]), 0.01) << "two beats a bar";
    EXPECT_NEAR(60.0 / (beats[1] - beats[0]) * 1.5, (double) json["tempo"], 0.5) << "quarter notes per minute";
    EXPECT_GE((double) json["confidence"], 0.0);
    EXPECT_LE((double) json["confidence"], 1.0);
    EXPECT_FALSE(json.hasProperty("tempo_map")) << "a steady tempo has none";

    const auto medley =
        BeatAnalysis::Run(BeatData().getChildFile("medley-153-120-104.ogg"), std::nullopt, nullptr, problem);
    ASSERT_TRUE(medley && medley->found);
    const auto knots = juce::JSON::parse(medley->ToJson())["tempo_map"];
    ASSERT_TRUE(knots.isArray() && knots.size() >= 2);
    EXPECT_TRUE(knots[0].hasProperty("seconds") && knots[0].hasProperty("tempo"));

    // The user's 3/4 names the bars, not what the music's beats divide into: bars of three quarter notes are
    // two of its dotted quarters, and the tempo stays the music's.
    const auto three = BeatAnalysis::Run(BeatData().getChildFile("afrocuban-144.ogg"), MusicalTime::TimeSignature{3, 4},
                                         nullptr, problem);
    ASSERT_TRUE(three && three->found);
    EXPECT_EQ(three->found->signature, (MusicalTime::TimeSignature{3, 4}));
    EXPECT_NEAR(three->found->tempo, 144.0, 0.2);
    const auto& b = three->found->beats;
    const auto& d = three->found->downbeats;
    ASSERT_GE(d.size(), 2u);
    EXPECT_NEAR(d[1] - d[0], 2.0 * (b[1] - b[0]), 0.01);
    EXPECT_NEAR(d[1] - d[0], 3.0 * 60.0 / 144.0, 0.01);
}
