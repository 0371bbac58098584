#pragma once

#include <vector>

/**
    How fast a pulse goes, window by window: the autocorrelation of the pulse
    in windows of 12 s every 3 s, read through a comb (a beat recurs every
    beat, two, three and four beats on), on a grid of tempi in steps of half a
    percent within 70 % of the whole piece's strongest periodicity (between 40
    and 250 a minute); then the path through the windows that
    keeps the comb high and changes tempo seldom (decoded by Viterbi: drifting
    costs a little per step, a jump a fixed price), so that a ritardando is
    followed and a medley's sections each get their own tempo.

    The path is at the level of the pulse's strongest periodicity, which may be
    twice or half the beat (or a third of it): the metrical level is settled
    afterwards.
*/
class TempoPath
{
public:
    /** `pulse`: onset strength, `frameRate` frames a second. */
    TempoPath(const std::vector<float>& pulse, double frameRate);

    /** Beats a minute at a time in seconds (between windows: the nearer one's). */
    double TempoAt(double seconds) const;
    /** The path's tempo per window, and the windows' centres in seconds. */
    const std::vector<double>& Tempi() const { return tempi; }
    const std::vector<double>& Centres() const { return centres; }
    /** The whole piece's comb at `tempo` (beats a minute), over its value at lag 0: how much of the pulse
        recurs at that period. */
    double Clarity(double tempo) const;
    /** Where the path jumps from one tempo to another (a medley's or a DJ mix's next section), in seconds;
        sections shorter than `shortest` seconds are not cut off. */
    std::vector<double> Boundaries(double shortest) const;
    /** The tempo in [lowest, highest) where the whole piece's comb peaks. */
    double StrongestIn(double lowest, double highest) const;

    static constexpr double slowest = 40.0, fastest = 250.0, step = 1.005;

private:
    double Comb(const std::vector<double>& autocorrelation, double lag) const;

    double frameRate;
    std::vector<double> grid;    // tempi
    std::vector<double> overall; // the whole piece's autocorrelation, per lag
    std::vector<double> tempi, centres;
    std::vector<bool> jumped; // per window: reached by a jump from the one before
};
