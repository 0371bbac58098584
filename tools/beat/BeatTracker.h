#pragma once

#include "OnsetEnvelopes.h"

#include <optional>
#include <vector>

/** What the beat analysis found in a file's audio. */
struct BeatFinding
{
    std::vector<double> beats;  // every beat, in seconds, from the first with music to the last
    int downbeat = 0;           // the index in `beats` of the first downbeat (bar 1)
    double firstDownbeat = 0.0; // seconds: on one steady tempo's line through every beat, else the beat itself
    double tempo = 0.0;         // quarter notes per minute: one steady tempo's, or the mean of a moving one
    bool steady = true;         // one tempo holds every beat (within `steadyDrift`)
    double drift = 0.0;         // seconds: how far the beats stray from one steady tempo, smoothed over a bar or two

    static constexpr double steadyDrift = 0.012;
};

/**
    Beats from onset envelopes: the tempo from the pulse's periodicity, an
    octave chosen within 70 to 180 quarter notes per minute by what the kick
    and snare do; the beats by dynamic programming, twice (the second pass
    follows the tempo the first found, for music that speeds up or slows
    down); each beat moved onto the attack it sits on; the tempo then fitted
    through them; bar 1 where the kicks fall and the music begins.
*/
namespace BeatTracker
{
constexpr double slowestTempo = 70.0, fastestTempo = 180.0;

/** `knownTempo`: a tempo from the file's tags, which only the beats' places are then found for. Nothing
    where the audio has no beat (silence, too few onsets). */
std::optional<BeatFinding> Find(const Envelopes& envelopes, std::optional<double> knownTempo, int beatsPerBar);
} // namespace BeatTracker
