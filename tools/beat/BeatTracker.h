#pragma once

#include "MusicalTime.h"
#include "OnsetEnvelopes.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

/** What the beat analysis found in a file's audio. */
struct BeatFinding
{
    /** Every counted beat, in seconds, from the first with music to the last: quarter notes in simple
        metres, dotted quarters in compound ones (see MusicalTime::BeatsPerBar). */
    std::vector<double> beats;
    std::vector<double> downbeats; // every bar line from bar 1 on, in seconds
    int downbeat = 0;              // the index in `beats` of the first downbeat (bar 1)
    double firstDownbeat = 0.0;    // seconds: on one steady tempo's line through every beat, else the beat itself
    double tempo = 0.0;            // quarter notes per minute: one steady tempo's, or the mean of a moving one
    MusicalTime::TimeSignature signature{4, 4};
    /** Quarter notes from one of `beats` to the next: the signature's beat, unless the user's signature
        counts in another note than the music (3/4 over the dotted quarters of a 6/8). */
    double quartersPerBeat = 1.0;
    bool steady = true; // one tempo holds the beats (within `steadyDrift`, over any eight beats)
    double drift = 0.0; // seconds: how far the beats stray from one steady tempo, smoothed over eight beats
    /** How sure the reading is, from 0 to 1: how clearly the beat stands out of the music and how far ahead
        of the next likeliest reading it is. Below `sure` the station says to check the grid. */
    double confidence = 0.0;
    /** Stretches of the file (start and end, seconds) where no beat was found: a section without one. */
    std::vector<std::pair<double, double>> beatless;
    /** Why the tempo counts as steady or moving, in a few words for the window. */
    std::string steadiness;
    /** The next likeliest readings (the other metrical level, the other phase), best first; their own
        `alternatives` are empty. */
    std::vector<BeatFinding> alternatives;
    /** What each reading is, for the user: "found", "half tempo", "double tempo", "the off-beats", ... */
    std::string reading = "found";

    static constexpr double steadyDrift = 0.040;
    static constexpr double sure = 0.5;
};

/** The numbers behind each decision, for measuring and tuning the tracker (nothing reads them to decide). */
struct BeatExplanation
{
    struct Level
    {
        double factor = 1.0, tempo = 0.0;
        std::vector<double> features;
        double score = 0.0;
    };
    std::vector<Level> levels;
    std::vector<double> tracked;             // the chosen level's beats before the phase, in seconds
    std::vector<std::vector<double>> phases; // features of the tracked phase and the half-beat shift
    std::vector<std::vector<double>> beats;  // per final beat: the downbeat cues
    std::vector<double> beatTimes;
    double subdivision = 0.0;
    std::vector<double> pathTempi, sectionStarts; // the tempo path per window; where each section starts
};

/**
    Beats from onset envelopes:
    - the pulse's periodicity window by window (see TempoPath), which follows
      a tempo that moves;
    - the metrical level: the beats are tracked at each level the pulse allows
      (a third of the path's tempo up to three times it), and the level is
      chosen by what the music does at each (where the kick, the backbeat, the
      hats and the chord changes fall, against a prior over tempo);
    - the phase: on the kick and the backbeat rather than the off-beat hats
      and bass;
    - each beat moved onto the attack it sits on, and one tempo fitted through
      them where one holds them all;
    - the metre (beats in twos or threes) and the bar lines, by a model of the
      position in the bar decoded by Viterbi over the beats, fed with the
      chord changes, the kick and the backbeat;
    - bar 1: the first downbeat with music (a pickup comes before it).
*/
namespace BeatTracker
{
constexpr double slowestTempo = 50.0, fastestTempo = 230.0;

/** `knownTempo`: a tempo from the file's tags, which only the beats' places are then found for;
    `knownSignature`: the user's time signature, else the metre is found. Nothing where the audio has no
    beat (silence, noise, a steady tone). `explanation`, where given, gets the numbers behind it. */
std::optional<BeatFinding> Find(const Envelopes& envelopes, std::optional<double> knownTempo,
                                std::optional<MusicalTime::TimeSignature> knownSignature,
                                BeatExplanation* explanation = nullptr);
} // namespace BeatTracker
