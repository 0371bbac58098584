#include "TempoPath.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double windowSeconds = 12.0, hopSeconds = 3.0;
constexpr int combTeeth = 4;
// Viterbi's prices: a window's comb counts up to 1; drifting by a grid step (half a percent) costs `drift`,
// a jump anywhere `jump`, so a new tempo must hold for a few windows to be taken.
constexpr int driftReach = 4;
constexpr double drift = 0.02, jump = 1.5;

/** The autocorrelation of `x[from, to)` at lags 0 to `maximumLag`, each divided by its number of products. */
std::vector<double> Autocorrelation(const std::vector<float>& x, std::size_t from, std::size_t to, int maximumLag)
{
    std::vector<double> r((std::size_t) maximumLag + 1, 0.0);
    const auto n = (long) (to - from);
    for (long lag = 0; lag <= maximumLag && lag < n; ++lag)
    {
        double s = 0.0;
        const float* a = x.data() + from;
        const float* b = a + lag;
        for (long i = 0; i + lag < n; ++i)
            s += (double) a[i] * b[i];
        r[(std::size_t) lag] = s / (double) (n - lag);
    }
    return r;
}
} // namespace

TempoPath::TempoPath(const std::vector<float>& pulse, double rate)
{
    // The tempo needs no finer time than a hundred frames a second or so: pairs of frames, at their peak.
    const int factor = rate > 120.0 ? 2 : 1;
    frameRate = rate / factor;
    std::vector<float> x((pulse.size() + (std::size_t) factor - 1) / (std::size_t) factor, 0.0f);
    for (std::size_t i = 0; i < pulse.size(); ++i)
        x[i / (std::size_t) factor] = std::max(x[i / (std::size_t) factor], pulse[i]);

    const int maximumLag = (int) std::ceil(combTeeth * frameRate * 60.0 / slowest) + 2;
    overall = Autocorrelation(x, 0, x.size(), maximumLag);
    // One family of periodicities throughout: around the whole piece's strongest, so that the path cannot
    // wander from one metrical level to another between windows where two levels recur about as clearly;
    // it still reaches a medley's or a ramp's other tempi, up to 70 % away.
    const double centre = StrongestIn(60.0, 200.0);
    for (double t = std::max(slowest, centre / 1.7); t < std::min(fastest, centre * 1.7); t *= step)
        grid.push_back(t);

    const auto window = (std::size_t) std::lround(windowSeconds * frameRate);
    const auto hop = (std::size_t) std::lround(hopSeconds * frameRate);
    std::vector<std::vector<double>> emissions;
    for (std::size_t from = 0;; from += hop)
    {
        const std::size_t to = std::min(x.size(), from + window);
        // The last window reaches the end; a short piece is one window.
        const std::size_t start = to - from < window && to >= window ? to - window : from;
        const auto r = Autocorrelation(x, start, to, maximumLag);
        std::vector<double> e(grid.size(), 0.0);
        double best = 0.0;
        for (std::size_t s = 0; s < grid.size(); ++s)
            best = std::max(best, e[s] = Comb(r, frameRate * 60.0 / grid[s]));
        // Sharpened (the comb's ratio to its best, cubed) so that a tempo a section clearly holds outweighs a
        // neighbouring family member that recurs nearly as well.
        for (auto& v : e)
            v = best > 0.0 ? std::pow(std::max(0.0, v) / best, 3.0) : 0.0;
        emissions.push_back(std::move(e));
        centres.push_back(0.5 * (double) (start + to) / frameRate);
        if (to == x.size())
            break;
    }

    // Viterbi through the windows.
    const std::size_t states = grid.size(), windows = emissions.size();
    std::vector<double> score = emissions[0], next(states);
    std::vector<std::vector<int>> from(windows, std::vector<int>(states, 0));
    for (std::size_t w = 1; w < windows; ++w)
    {
        const auto bestAll = (int) (std::max_element(score.begin(), score.end()) - score.begin());
        for (std::size_t s = 0; s < states; ++s)
        {
            double best = score[(std::size_t) bestAll] - jump;
            int arg = bestAll;
            for (int d = -driftReach; d <= driftReach; ++d)
            {
                const long p = (long) s + d;
                if (p < 0 || p >= (long) states)
                    continue;
                const double v = score[(std::size_t) p] - drift * std::abs(d);
                if (v > best)
                    best = v, arg = (int) p;
            }
            next[s] = best + emissions[w][s];
            from[w][s] = arg;
        }
        std::swap(score, next);
    }
    auto s = (int) (std::max_element(score.begin(), score.end()) - score.begin());
    tempi.assign(windows, 0.0);
    jumped.assign(windows, false);
    for (std::size_t w = windows; w-- > 0;)
    {
        tempi[w] = grid[(std::size_t) s];
        const int before = from[w][(std::size_t) s];
        jumped[w] = w > 0 && std::abs(before - s) > driftReach;
        s = before;
    }
}

std::vector<double> TempoPath::Boundaries(double shortest) const
{
    std::vector<double> cuts;
    for (std::size_t w = 1; w < tempi.size(); ++w)
        if (jumped[w])
            cuts.push_back(0.5 * (centres[w - 1] + centres[w]));
    // Sections too short to hold a tempo of their own join the next one (the last joins the one before).
    const double end = centres.empty() ? 0.0 : centres.back() + 0.5 * windowSeconds;
    std::vector<double> kept;
    double start = 0.0;
    for (std::size_t i = 0; i < cuts.size(); ++i)
        if (cuts[i] - start >= shortest && end - cuts[i] >= shortest)
        {
            kept.push_back(cuts[i]);
            start = cuts[i];
        }
    return kept;
}

double TempoPath::Comb(const std::vector<double>& r, double lag) const
{
    double s = 0.0;
    for (int k = 1; k <= combTeeth; ++k)
    {
        const double at = k * lag;
        const auto i = (std::size_t) at;
        if (i + 1 >= r.size())
            break;
        const double f = at - (double) i;
        s += r[i] * (1.0 - f) + r[i + 1] * f;
    }
    return s;
}

double TempoPath::TempoAt(double seconds) const
{
    if (tempi.empty())
        return 120.0;
    const auto it = std::lower_bound(centres.begin(), centres.end(), seconds);
    if (it == centres.begin())
        return tempi.front();
    if (it == centres.end())
        return tempi.back();
    const auto i = (std::size_t)(it - centres.begin());
    return seconds - centres[i - 1] < centres[i] - seconds ? tempi[i - 1] : tempi[i];
}

double TempoPath::Clarity(double tempo) const
{
    return overall[0] > 0.0 ? Comb(overall, frameRate * 60.0 / tempo) / (combTeeth * overall[0]) : 0.0;
}

double TempoPath::StrongestIn(double lowest, double highest) const
{
    double best = lowest, bestScore = -1.0;
    for (double t = lowest; t < highest; t *= 1.001)
        if (const double s = Comb(overall, frameRate * 60.0 / t); s > bestScore)
            bestScore = s, best = t;
    return best;
}
