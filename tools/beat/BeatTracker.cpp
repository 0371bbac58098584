#include "BeatTracker.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>

namespace
{
using Signal = std::vector<float>;

// Measured on drum patterns of every style against white and modulated noise: steady drums recur with a
// clarity of 0.67 to 0.88 and noise 0.1; drums that speed up smear it to 0.1, but their beats' onsets are 22
// to 46 times the average pulse, noise's 9 to 12.
constexpr double minimumClarity = 0.3;
constexpr double minimumBeatStrength = 16.0;

/** Onset strength above its local mean (half a second around), in units of its own deviation. */
Signal Normalised(const Signal& in, double frameRate)
{
    const int n = (int) in.size();
    const int half = std::max(1, (int) std::lround(0.25 * frameRate));
    std::vector<double> sum((std::size_t) n + 1, 0.0);
    for (int i = 0; i < n; ++i)
        sum[(std::size_t) i + 1] = sum[(std::size_t) i] + in[(std::size_t) i];
    Signal out((std::size_t) n);
    double squares = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const int a = std::max(0, i - half), b = std::min(n, i + half + 1);
        const double mean = (sum[(std::size_t) b] - sum[(std::size_t) a]) / (b - a);
        const double v = std::max(0.0, (double) in[(std::size_t) i] - mean);
        out[(std::size_t) i] = (float) v;
        squares += v * v;
    }
    const double deviation = n > 0 ? std::sqrt(squares / n) : 0.0;
    if (deviation > 0.0)
        for (auto& v : out)
            v = (float) (v / deviation);
    return out;
}

/** The autocorrelation of `x` at lags 0 to `maximumLag`, each divided by the number of products. */
std::vector<double> Autocorrelation(const Signal& x, int maximumLag)
{
    const int n = (int) x.size();
    std::vector<double> r((std::size_t) maximumLag + 1, 0.0);
    for (int lag = 0; lag <= maximumLag && lag < n; ++lag)
    {
        double s = 0.0;
        for (int i = 0; i + lag < n; ++i)
            s += (double) x[(std::size_t) i] * x[(std::size_t)(i + lag)];
        r[(std::size_t) lag] = s / (n - lag);
    }
    return r;
}

double At(const std::vector<double>& r, double lag)
{
    const auto i = (std::size_t) lag;
    if (i + 1 >= r.size())
        return 0.0;
    const double f = lag - (double) i;
    return r[i] * (1.0 - f) + r[i + 1] * f;
}

/** The tempo of the strongest pulse, folded into [90, 180): the octave is settled afterwards. `clarity`: how
    much of the pulse recurs at that tempo (the autocorrelation there over that at lag 0). */
double PulseTempo(const Signal& pulse, double frameRate, double& clarity)
{
    const auto lagOf = [&](double tempo) { return frameRate * 60.0 / tempo; };
    const auto r = Autocorrelation(pulse, (int) std::ceil(4.0 * lagOf(60.0)) + 2);
    // The pulse at a tempo and its first multiples: a beat recurs every beat, two beats, and so on.
    const auto comb = [&](double tempo)
    {
        double s = 0.0;
        for (int k = 1; k <= 4; ++k)
            s += At(r, k * lagOf(tempo));
        return s;
    };
    double best = 120.0, bestScore = -1.0;
    for (double tempo = 60.0; tempo <= 200.0; tempo += 0.1)
        if (const double s = comb(tempo); s > bestScore)
            bestScore = s, best = tempo;
    clarity = r[0] > 0.0 ? bestScore / (4.0 * r[0]) : 0.0;
    while (best < 90.0)
        best *= 2.0;
    while (best >= 180.0)
        best /= 2.0;
    // The folded tempo's own peak, close by.
    double refined = best;
    bestScore = -1.0;
    for (double tempo = best * 0.97; tempo <= best * 1.03; tempo += 0.02)
        if (const double s = comb(tempo); s > bestScore)
            bestScore = s, refined = tempo;
    return refined;
}

/**
    Beat frames by dynamic programming: each beat's score is its onset strength plus the best earlier
    beat's, less a cost for an interval that differs from the period there (log-squared, `tightness`).
*/
std::vector<int> Track(const Signal& pulse, const std::function<double(int)>& periodAt, double tightness)
{
    const int n = (int) pulse.size();
    std::vector<double> score((std::size_t) n, 0.0);
    std::vector<int> previous((std::size_t) n, -1);
    for (int i = 0; i < n; ++i)
    {
        const double period = periodAt(i);
        const int from = std::max(0, i - (int) std::lround(2.0 * period));
        const int to = i - (int) std::lround(0.5 * period);
        double best = 0.0;
        int bestFrame = -1;
        for (int m = from; m <= to; ++m)
        {
            const double interval = std::log((i - m) / period);
            const double s = score[(std::size_t) m] - tightness * interval * interval;
            if (s > best)
                best = s, bestFrame = m;
        }
        score[(std::size_t) i] = pulse[(std::size_t) i] + best;
        previous[(std::size_t) i] = bestFrame;
    }
    if (n == 0)
        return {};
    // The last beat: the best score within the last period.
    const int lastFrom = std::max(0, n - (int) std::lround(periodAt(n - 1)));
    int last = lastFrom;
    for (int i = lastFrom; i < n; ++i)
        if (score[(std::size_t) i] > score[(std::size_t) last])
            last = i;
    std::vector<int> frames;
    for (int i = last; i >= 0; i = previous[(std::size_t) i])
        frames.push_back(i);
    std::reverse(frames.begin(), frames.end());
    return frames;
}

float StrengthAt(const Signal& x, int frame, int reach)
{
    float s = 0.0f;
    for (int i = std::max(0, frame - reach); i <= frame + reach && i < (int) x.size(); ++i)
        s = std::max(s, x[(std::size_t) i]);
    return s;
}

/**
    The attack a beat sits on, from the peak envelope: in a window around the tracked time, where the
    envelope first rises at least half as steeply as anywhere there (over three fine frames, about 2 ms,
    so that a low sine that takes a quarter of its period to reach its peak counts too). Nothing where
    it rises by less than 4 dB (a beat without a hit of its own).
*/
std::optional<double> Attack(const Envelopes& e, double seconds, double reach)
{
    constexpr int span = 3;
    const int n = (int) e.fine.size();
    const int from = std::max(0, (int) std::floor((seconds - reach) * e.fineRate));
    const int to = std::min(n - 1, (int) std::ceil((seconds + reach) * e.fineRate));
    // Before the file's first frame: silence.
    const auto level = [&](int j) { return j >= 0 ? e.fine[(std::size_t) j] : -120.0f; };
    const auto rise = [&](int j) { return level(j) - level(j - span); };
    float steepest = 0.0f;
    for (int j = from; j <= to; ++j)
        steepest = std::max(steepest, rise(j));
    if (steepest < 4.0f)
        return std::nullopt;
    for (int j = from; j <= to; ++j)
        if (rise(j) >= 0.5f * steepest)
        {
            // The rise begins in the frame where it is steepest of the span.
            int start = j - span + 1;
            for (int k = start + 1; k <= j; ++k)
                if (level(k) - level(k - 1) > level(start) - level(start - 1))
                    start = k;
            return std::max(0, start - 1) / e.fineRate;
        }
    return std::nullopt;
}

/** Beats without an attack of their own, placed evenly between the nearest ones with one. */
void FillBetweenAttacks(std::vector<double>& beats, const std::vector<bool>& attacked)
{
    const int n = (int) beats.size();
    int last = -1;
    for (int i = 0; i <= n; ++i)
    {
        if (i < n && !attacked[(std::size_t) i])
            continue;
        if (last >= 0 && i < n && i - last > 1)
            for (int k = last + 1; k < i; ++k)
                beats[(std::size_t) k] = beats[(std::size_t) last] +
                                         (beats[(std::size_t) i] - beats[(std::size_t) last]) * (k - last) / (i - last);
        last = i;
    }
}

struct Line
{
    double start = 0.0, period = 0.0;
};

/** Least squares of beat times over their indices, beats that stray far dropped once. */
Line Fit(const std::vector<double>& t)
{
    const auto fit = [&](const std::vector<bool>& use)
    {
        double n = 0, si = 0, st = 0, sii = 0, sit = 0;
        for (std::size_t i = 0; i < t.size(); ++i)
            if (use[i])
            {
                const double x = (double) i;
                n += 1, si += x, st += t[i], sii += x * x, sit += x * t[i];
            }
        const double period = (n * sit - si * st) / (n * sii - si * si);
        return Line{(st - period * si) / n, period};
    };
    std::vector<bool> use(t.size(), true);
    auto line = fit(use);
    std::vector<double> off;
    for (std::size_t i = 0; i < t.size(); ++i)
        off.push_back(std::abs(t[i] - (line.start + line.period * (double) i)));
    auto sorted = off;
    std::nth_element(sorted.begin(), sorted.begin() + (long) sorted.size() / 2, sorted.end());
    const double limit = 4.0 * sorted[sorted.size() / 2] + 0.002;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < t.size(); ++i)
    {
        use[i] = off[i] <= limit;
        kept += use[i] ? 1u : 0u;
    }
    return kept >= 2 ? fit(use) : line;
}

/** The furthest the beats stray from a line, averaged over eight beats so that single hits do not count. */
double Drift(const std::vector<double>& t, const Line& line)
{
    const std::size_t span = std::min<std::size_t>(8, t.size());
    double worst = 0.0, sum = 0.0;
    std::vector<double> off;
    for (std::size_t i = 0; i < t.size(); ++i)
        off.push_back(t[i] - (line.start + line.period * (double) i));
    for (std::size_t i = 0; i < t.size(); ++i)
    {
        sum += off[i];
        if (i >= span)
            sum -= off[i - span];
        if (i + 1 >= span)
            worst = std::max(worst, std::abs(sum / (double) span));
    }
    return worst;
}
} // namespace

std::optional<BeatFinding> BeatTracker::Find(const Envelopes& e, std::optional<double> knownTempo, int beatsPerBar)
{
    const double fr = e.frameRate;
    if (e.flux.size() < (std::size_t)(4.0 * fr))
        return std::nullopt;
    beatsPerBar = std::max(1, beatsPerBar);
    const auto flux = Normalised(e.flux, fr);
    const auto lowMid = Normalised(e.lowMid, fr);
    const auto low = Normalised(e.low, fr);
    Signal pulse(flux.size());
    for (std::size_t i = 0; i < pulse.size(); ++i)
        pulse[i] = flux[i] + lowMid[i];
    if (!(std::accumulate(pulse.begin(), pulse.end(), 0.0) > 0.0))
        return std::nullopt;

    double clarity = 1.0;
    double tempo = knownTempo ? *knownTempo : PulseTempo(pulse, fr, clarity);
    // First pass at one period; the second follows the period the first found, beat by beat.
    const double period = fr * 60.0 / tempo;
    auto frames = Track(
        pulse, [period](int) { return period; }, 100.0);
    if (frames.size() < 8)
        return std::nullopt;
    {
        std::vector<double> local((std::size_t) pulse.size(), period);
        // Each beat's period: the median of the intervals around it.
        std::vector<double> intervals;
        for (std::size_t b = 1; b < frames.size(); ++b)
            intervals.push_back(frames[b] - frames[b - 1]);
        for (std::size_t b = 0; b + 1 < frames.size(); ++b)
        {
            std::vector<double> near;
            for (std::size_t k = b >= 4 ? b - 4 : 0; k < std::min(intervals.size(), b + 5); ++k)
                near.push_back(intervals[k]);
            std::nth_element(near.begin(), near.begin() + (long) near.size() / 2, near.end());
            const double p = std::clamp(near[near.size() / 2], 0.8 * period, 1.25 * period);
            for (int i = frames[b]; i < frames[b + 1]; ++i)
                local[(std::size_t) i] = p;
        }
        for (std::size_t i = (std::size_t) frames.back(); i < local.size(); ++i)
            local[i] = local[(std::size_t) std::max(0, frames.back() - 1)];
        frames = Track(
            pulse, [&local](int i) { return local[(std::size_t) i]; }, 400.0);
    }

    // Between a fast tempo and half of it: at the right one the backbeat (the snare's band) falls on every
    // other beat, the phase two beats from the snare's strongest holding snares, not the kick; at twice the
    // right one the snare's strongest phase of four stands alone, and two beats on is the kick's.
    if (!knownTempo && tempo / 2.0 >= slowestTempo)
    {
        const auto snare = Normalised(e.snare, fr);
        double snares[4] = {0.0, 0.0, 0.0, 0.0}, kicks[4] = {0.0, 0.0, 0.0, 0.0};
        for (std::size_t b = 0; b < frames.size(); ++b)
        {
            snares[b % 4] += StrengthAt(snare, frames[b], 2);
            kicks[b % 4] += StrengthAt(low, frames[b], 2);
        }
        const double floor = *std::min_element(snares, snares + 4);
        const auto backbeat = (std::size_t)(std::max_element(snares, snares + 4) - snares);
        const auto kick = (std::size_t)(std::max_element(kicks, kicks + 4) - kicks);
        const auto opposite = (backbeat + 2) % 4;
        if (opposite == kick || snares[opposite] - floor < 0.5 * (snares[backbeat] - floor))
        {
            // The beats are the half the backbeat falls on.
            std::vector<int> kept;
            for (std::size_t b = backbeat % 2; b < frames.size(); b += 2)
                kept.push_back(frames[b]);
            frames = std::move(kept);
            tempo /= 2.0;
        }
    }

    // Beats before the music starts and after it ends are the tracker's guesses in silence.
    std::vector<float> strength;
    for (const int f : frames)
        strength.push_back(StrengthAt(pulse, f, 2));
    auto sorted = strength;
    std::nth_element(sorted.begin(), sorted.begin() + (long) sorted.size() / 2, sorted.end());
    const float audible = 0.1f * sorted[sorted.size() / 2];
    std::size_t first = 0, end = frames.size();
    while (first < end && strength[first] < audible)
        ++first;
    while (end > first && strength[end - 1] < audible)
        --end;
    if (end - first < 8)
        return std::nullopt;
    // A beat at all: the pulse recurs clearly at one tempo, or (a tempo that moves smears that) the beats
    // tracked sit on onsets far stronger than the pulse's average. Noise does neither.
    {
        double atBeats = 0.0;
        for (std::size_t b = first; b < end; ++b)
            atBeats += strength[b];
        atBeats /= (double) (end - first);
        const double everywhere = std::accumulate(pulse.begin(), pulse.end(), 0.0) / (double) pulse.size();
        if (clarity < minimumClarity && atBeats < minimumBeatStrength * everywhere)
            return std::nullopt;
    }

    BeatFinding found;
    const double beatSeconds = 60.0 / tempo;
    const double reach = std::min(0.035, 0.2 * beatSeconds);
    std::vector<int> kept(frames.begin() + (long) first, frames.begin() + (long) end);
    std::vector<bool> attacked;
    for (const int f : kept)
    {
        const auto attack = Attack(e, e.FrameTime(f), reach);
        found.beats.push_back(attack.value_or(e.FrameTime(f)));
        attacked.push_back(attack.has_value());
    }
    // Beats are heard where something starts: a steady tone or a pad has a pulse of rounding noise only.
    const auto heard = (std::size_t) std::count(attacked.begin(), attacked.end(), true);
    if (heard < std::max<std::size_t>(8, attacked.size() / 4))
        return std::nullopt;
    FillBetweenAttacks(found.beats, attacked);

    // Bar 1: the phase whose beats carry the kick, and of those nearly as strong, the one the music starts on.
    std::vector<double> kick((std::size_t) beatsPerBar, 0.0);
    std::vector<int> count((std::size_t) beatsPerBar, 0);
    for (std::size_t b = 0; b < kept.size(); ++b)
    {
        kick[b % (std::size_t) beatsPerBar] += StrengthAt(low, kept[b], 2);
        count[b % (std::size_t) beatsPerBar] += 1;
    }
    for (std::size_t p = 0; p < kick.size(); ++p)
        kick[p] /= std::max(1, count[p]);
    const double strongest = *std::max_element(kick.begin(), kick.end());
    int phase = (int) (std::max_element(kick.begin(), kick.end()) - kick.begin());
    if (kick[0] >= 0.75 * strongest)
        phase = 0;
    found.downbeat = phase;

    const auto line = Fit(found.beats);
    found.drift = Drift(found.beats, line);
    found.steady = found.drift < BeatFinding::steadyDrift;
    const double span = found.beats.back() - found.beats.front();
    found.tempo = found.steady ? 60.0 / line.period : 60.0 * (double) (found.beats.size() - 1) / span;
    found.firstDownbeat =
        found.steady ? line.start + line.period * found.downbeat : found.beats[(std::size_t) found.downbeat];
    return found;
}
