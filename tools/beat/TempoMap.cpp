/*
 * Converts between seconds and quarter notes through a list of knots, each the start of a straight
 * segment. FromBeats thins detected beats to a few knots and hands them to Through, which derives
 * the tempi; FromKnots instead checks finished knots and keeps their tempi as given. Lookups find
 * the governing knot by binary search and extrapolate from it, so the knots must be non-empty and
 * rising. Scaled, Shifted and Relabelled alter a copy.
 */
#include "TempoMap.h"

#include "MusicalTime.h"

#include <algorithm>
#include <cmath>
#include <functional>

TempoMap TempoMap::Steady(double quarterNotesPerMinute, double originSeconds)
{
    return TempoMap({{originSeconds, 0.0, quarterNotesPerMinute}});
}

TempoMap TempoMap::Through(const std::vector<Knot>& points)
{
    // Each point is compared with the last one kept, not its neighbour in the input: times 0, 5,
    // 3, 6 keep 0, 5, 6 if the beats rise. Incoming tempi are ignored.
    std::vector<Knot> kept;
    for (const auto& point : points)
        if (std::isfinite(point.seconds) && std::isfinite(point.beats) &&
            (kept.empty() || (point.seconds > kept.back().seconds && point.beats > kept.back().beats)))
            kept.push_back(point);
    if (kept.size() < 2)
        return Steady(120.0, 0.0);
    // The slope to the next knot: 4 beats in 2 s give 60 * 4 / 2 = 120. The strict rise above
    // keeps the divisor positive.
    for (size_t i = 0; i + 1 < kept.size(); ++i)
        kept[i].tempo = 60.0 * (kept[i + 1].beats - kept[i].beats) / (kept[i + 1].seconds - kept[i].seconds);
    kept.back().tempo = kept[kept.size() - 2].tempo;
    return TempoMap(std::move(kept));
}

std::optional<TempoMap> TempoMap::FromKnots(const std::vector<Knot>& given)
{
    // Within what a grid can be: the tempo limits every front end keeps, and places no file reaches (a
    // tempo of 1e300 froze the window; a knot at 1e308 was written back as inf).
    constexpr double farthest = 1.0e7; // seconds, and quarter notes: some 115 days
    const auto inside = [](double v) { return std::isfinite(v) && std::abs(v) <= farthest; };
    if (given.size() > maximumKnots)
        return std::nullopt;
    // One bad knot refuses the whole list, where Through would just drop it.
    for (size_t i = 0; i < given.size(); ++i)
    {
        const auto& k = given[i];
        if (!inside(k.seconds) || !inside(k.beats) || !MusicalTime::IsValidTempo(k.tempo) ||
            (i > 0 && !(k.seconds > given[i - 1].seconds && k.beats > given[i - 1].beats)))
            return std::nullopt;
    }
    if (given.empty())
        return std::nullopt;
    return TempoMap(given);
}

TempoMap TempoMap::FromBeats(const std::vector<double>& beats, int downbeat, int barBeats, double tolerance,
                             double quartersPerBeat)
{
    const auto count = beats.size();
    if (count < 2)
        return Steady(120.0, count == 1 ? beats[0] : 0.0);
    // Keeps the remainder in onBarLine from dividing by zero.
    barBeats = std::max(1, barBeats);
    const auto label = [&](size_t i) { return ((double) i - downbeat) * quartersPerBeat; };
    // Adding barBeats lifts the negative remainders of beats before the downbeat: beat 0 with
    // downbeat 1 in 4 gives -1, then 3, so no bar line.
    const auto onBarLine = [&](size_t i) { return (((long) i - downbeat) % barBeats + barBeats) % barBeats == 0; };
    // Greedy from the first beat: each segment reaches the furthest bar line (or the last beat) whose chord
    // keeps every beat in between within the tolerance.
    std::vector<Knot> chosen{{beats[0], label(0), 0.0}};
    size_t from = 0;
    while (from + 1 < count)
    {
        // 0 means nothing fits yet; a real candidate is at least from + 1.
        size_t best = 0;
        for (size_t to = from + 1; to < count; ++to)
        {
            if (!onBarLine(to) && to + 1 != count)
                continue;
            // Seconds per beat along the chord. For beats at 0, 0.5, 1.1 and 1.5 it is 0.5,
            // putting the third at 1.0, which fails a tolerance of 0.05.
            const double slope = (beats[to] - beats[from]) / (double) (to - from);
            bool fits = true;
            for (size_t i = from + 1; i < to && fits; ++i)
                fits = std::abs(beats[from] + slope * (double) (i - from) - beats[i]) <= tolerance;
            // Until something fits, failures don't end the search, as a longer chord may still
            // pass; after that, the first failure does.
            if (fits)
                best = to;
            else if (best > 0)
                break;
        }
        // Not even the next bar line fits: the next beat, so that the map always moves on.
        if (best == 0)
            best = from + 1;
        // The tempo of 0 is a placeholder that Through overwrites.
        chosen.push_back({beats[best], label(best), 0.0});
        from = best;
    }
    return Through(chosen);
}

std::size_t TempoMap::KnotAtSeconds(double seconds) const
{
    // Finds the first knot strictly later, then steps back one. With knots at 0, 10 and 20 s, 10
    // gives index 1 and -5 gives 0.
    const auto after = std::upper_bound(knots.begin(), knots.end(), seconds,
                                        [](double s, const Knot& knot) { return s < knot.seconds; });
    return after == knots.begin() ? 0 : (std::size_t)(after - knots.begin()) - 1;
}

std::size_t TempoMap::KnotAtBeats(double beats) const
{
    const auto after =
        std::upper_bound(knots.begin(), knots.end(), beats, [](double b, const Knot& knot) { return b < knot.beats; });
    return after == knots.begin() ? 0 : (std::size_t)(after - knots.begin()) - 1;
}

double TempoMap::BeatAt(double seconds) const
{
    const auto& knot = knots[KnotAtSeconds(seconds)];
    // From a knot at 10 s, beat 20, tempo 90, 12 s gives 20 + 2 * 90 / 60 = 23.
    return knot.beats + (seconds - knot.seconds) * knot.tempo / 60.0;
}

double TempoMap::SecondsAt(double beats) const
{
    const auto& knot = knots[KnotAtBeats(beats)];
    return knot.seconds + (beats - knot.beats) * 60.0 / knot.tempo;
}

double TempoMap::TempoAt(double seconds) const { return knots[KnotAtSeconds(seconds)].tempo; }

double TempoMap::MeanTempo() const
{
    // A single knot spans no time, so the quotient below would be 0 / 0.
    if (knots.size() == 1)
        return knots[0].tempo;
    return 60.0 * (knots.back().beats - knots.front().beats) / (knots.back().seconds - knots.front().seconds);
}

double TempoMap::SlowestTempo() const
{
    return std::min_element(knots.begin(), knots.end(), [](const Knot& a, const Knot& b) { return a.tempo < b.tempo; })
        ->tempo;
}

double TempoMap::FastestTempo() const
{
    return std::max_element(knots.begin(), knots.end(), [](const Knot& a, const Knot& b) { return a.tempo < b.tempo; })
        ->tempo;
}

bool TempoMap::IsSteady() const
{
    const std::equal_to<double> same;
    // Exact equality, without tolerance; several knots sharing one tempo still count as steady.
    return std::all_of(knots.begin(), knots.end(), [&](const Knot& k) { return same(k.tempo, knots[0].tempo); });
}

TempoMap TempoMap::Scaled(double factor) const
{
    // Beats and tempo scale together so each segment still meets the next knot; a positive factor
    // keeps the beats rising.
    auto scaled = knots;
    for (auto& knot : scaled)
        knot.beats *= factor, knot.tempo *= factor;
    return TempoMap(std::move(scaled));
}

TempoMap TempoMap::Shifted(double seconds) const
{
    auto shifted = knots;
    for (auto& knot : shifted)
        knot.seconds += seconds;
    return TempoMap(std::move(shifted));
}

TempoMap TempoMap::Relabelled(double beats) const
{
    auto relabelled = knots;
    for (auto& knot : relabelled)
        knot.beats -= beats;
    return TempoMap(std::move(relabelled));
}

bool TempoMap::operator==(const TempoMap& other) const
{
    const std::equal_to<double> same;
    // Compares knots, not the resulting positions: an extra knot on a straight line makes two maps
    // unequal.
    return std::equal(knots.begin(), knots.end(), other.knots.begin(), other.knots.end(),
                      [&](const Knot& a, const Knot& b)
                      { return same(a.seconds, b.seconds) && same(a.beats, b.beats) && same(a.tempo, b.tempo); });
}
