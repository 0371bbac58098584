#pragma once

#include <optional>
#include <vector>

/**
    The musical time of a file: its position in quarter notes as a function of
    seconds, piecewise linear. Each knot holds a time, its position and the
    tempo from there to the next knot; the first tempo also runs back before
    the first knot and the last one on after the last, so the lead-in and the
    tail have beats too (negative ones before the origin). Beat 0 is the first
    downbeat, the start of bar 1.

    A steady tempo is one knot, and its positions are worked out exactly as a
    plain tempo's are (seconds from the origin times the tempo over 60), so the
    effect sees the same numbers either way. A map is immutable once built:
    the audio thread reads one while the message thread builds the next, and
    every lookup is a binary search, without allocating.
*/
class TempoMap
{
public:
    struct Knot
    {
        double seconds = 0.0;
        double beats = 0.0;
        double tempo = 120.0; // quarter notes per minute from here on
    };

    /** A steady tempo (quarter notes per minute, above 0) with beat 0 at `originSeconds`. */
    static TempoMap Steady(double quarterNotesPerMinute, double originSeconds);
    /** Through points (seconds, beats) that rise in both; others are dropped. Fewer than two: 120 at 0. */
    static TempoMap Through(const std::vector<Knot>& points);
    /** Knots as Knots() gave them (saved and read back): nothing unless times and positions rise, lie within
        ten million seconds and quarter notes, every tempo is within MusicalTime's limits, and there are at most
        `maximumKnots`. */
    static std::optional<TempoMap> FromKnots(const std::vector<Knot>& knots);
    /**
        A map through beats found in a file (seconds, `quartersPerBeat` quarter notes apart: 1.5 for the
        dotted quarters of 6/8), beat `downbeat` at quarter note 0. Knots go on bar lines (every `barBeats`
        beats from the downbeat) and at both ends, as few as keep every beat within `toleranceSeconds` of
        the map, so the tempo changes as seldom as it can.
    */
    static TempoMap FromBeats(const std::vector<double>& beats, int downbeat, int barBeats, double toleranceSeconds,
                              double quartersPerBeat = 1.0);

    static constexpr std::size_t maximumKnots = 20000;

    double BeatAt(double seconds) const;
    double SecondsAt(double beats) const;
    /** Quarter notes per minute at a time (at a knot, the tempo that starts there). */
    double TempoAt(double seconds) const;
    /** Quarter notes per minute from the first knot to the last (a steady map: its tempo). */
    double MeanTempo() const;
    double SlowestTempo() const;
    double FastestTempo() const;
    /** Where beat 0 (bar 1) is, in seconds. */
    double Origin() const { return SecondsAt(0.0); }
    /** One tempo throughout. */
    bool IsSteady() const;
    const std::vector<Knot>& Knots() const { return knots; }

    /** Every position in quarter notes times `factor` (2: double tempo, 0.5: half), beat 0 staying put. */
    TempoMap Scaled(double factor) const;
    /** The whole map `seconds` later (earlier when negative). */
    TempoMap Shifted(double seconds) const;
    /** The same beats, counted from `beats` on: what was quarter note `beats` becomes 0. */
    TempoMap Relabelled(double beats) const;

    bool operator==(const TempoMap& other) const;
    bool operator!=(const TempoMap& other) const { return !(*this == other); }

private:
    explicit TempoMap(std::vector<Knot> k) : knots(std::move(k)) {}
    std::size_t KnotAtSeconds(double seconds) const;
    std::size_t KnotAtBeats(double beats) const;

    std::vector<Knot> knots; // at least one
};
