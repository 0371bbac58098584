#include "BeatTracker.h"

#include "BeatWeights.h"
#include "TempoPath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <iterator>
#include <numeric>

namespace
{
using Signal = std::vector<float>;

// What has a beat (see HasBeat): half its beats on an onset, and a pulse that recurs at the beat with onsets
// 8 times its average there, or a pulse with notes in it.
constexpr double minimumCovered = 0.5, minimumClarity = 0.3, minimumBeatStrength = 8.0, minimumTonal = 1.9;
// One tempo holds a piece where at least this share of its beats lie on one line (or half a beat off it).
constexpr double steadyShare = 0.9;
// A section of a tempo of its own lasts at least this long (seconds).
constexpr double sectionSeconds = 20.0;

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

/** The onset signals the decisions read, all at the onset frame rate and in units of their own deviation. */
struct Signals
{
    Signal pulse, flux, low, lowMid, snare, high, notes;
    Signal lowEnergy; // the lows' power: the kick of a mix more than its bass
    Signal snareness; // the snare's band and the highs at once: a snare or a clap, not a hat or a chord
    Signal kickness;  // the lows without the highs: a kick or a bass note, not a snare
    double frameRate = 0.0;
};

Signals Prepare(const Envelopes& e)
{
    Signals s;
    s.frameRate = e.frameRate;
    s.flux = Normalised(e.flux, e.frameRate);
    s.low = Normalised(e.low, e.frameRate);
    s.lowMid = Normalised(e.lowMid, e.frameRate);
    s.snare = Normalised(e.snare, e.frameRate);
    s.high = Normalised(e.high, e.frameRate);
    s.lowEnergy = Normalised(e.lowEnergy, e.frameRate);
    // The notes' flux comes four times more slowly: each of its frames at the onset frame it centres on.
    const auto notes = Normalised(e.notes, e.noteRate);
    s.notes.assign(e.flux.size(), 0.0f);
    for (std::size_t k = 0; k < notes.size(); ++k)
    {
        const double frame = e.FrameAt(e.firstNoteTime + (double) k / e.noteRate);
        const long i = std::lround(frame);
        if (i >= 0 && i < (long) s.notes.size())
            s.notes[(std::size_t) i] = std::max(s.notes[(std::size_t) i], notes[k]);
    }
    s.snareness.resize(s.flux.size());
    s.kickness.resize(s.flux.size());
    for (std::size_t i = 0; i < s.flux.size(); ++i)
    {
        s.snareness[i] = std::min(s.snare[i], s.high[i]);
        s.kickness[i] = std::max(0.0f, s.low[i] - s.high[i]);
    }
    s.pulse.resize(s.flux.size());
    for (std::size_t i = 0; i < s.pulse.size(); ++i)
        s.pulse[i] = s.flux[i] + s.lowMid[i] + s.notes[i];
    return s;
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
    std::vector<double> logOf(1, 0.0); // log of each interval in frames, made as far as needed
    for (int i = 0; i < n; ++i)
    {
        const double period = periodAt(i);
        const double logPeriod = std::log(period);
        const int from = std::max(0, i - (int) std::lround(2.0 * period));
        const int to = i - (int) std::lround(0.5 * period);
        while ((int) logOf.size() <= i - from)
            logOf.push_back(std::log((double) logOf.size()));
        double best = 0.0;
        int bestFrame = -1;
        for (int m = from; m <= to; ++m)
        {
            const double interval = logOf[(std::size_t)(i - m)] - logPeriod;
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

/** Tracked twice: along the given period, then along the median of the intervals the first pass found
    around each beat (for music that speeds up or slows down). */
std::vector<int> TrackAlong(const Signal& pulse, const std::function<double(int)>& periodAt)
{
    auto frames = Track(pulse, periodAt, 100.0);
    if (frames.size() < 8)
        return frames;
    std::vector<double> local(pulse.size(), 0.0);
    std::vector<double> intervals;
    for (std::size_t b = 1; b < frames.size(); ++b)
        intervals.push_back(frames[b] - frames[b - 1]);
    for (std::size_t b = 0; b + 1 < frames.size(); ++b)
    {
        std::vector<double> near;
        for (std::size_t k = b >= 4 ? b - 4 : 0; k < std::min(intervals.size(), b + 5); ++k)
            near.push_back(intervals[k]);
        std::nth_element(near.begin(), near.begin() + (long) near.size() / 2, near.end());
        const double expected = periodAt(frames[b]);
        const double p = std::clamp(near[near.size() / 2], 0.8 * expected, 1.25 * expected);
        for (int i = frames[b]; i < frames[b + 1]; ++i)
            local[(std::size_t) i] = p;
    }
    for (int i = 0; i < frames.front(); ++i)
        local[(std::size_t) i] = local[(std::size_t) frames.front()];
    for (std::size_t i = (std::size_t) frames.back(); i < local.size(); ++i)
        local[i] = local[(std::size_t) std::max(0, frames.back() - 1)];
    return Track(
        pulse, [&local](int i) { return local[(std::size_t) i]; }, 400.0);
}

float StrengthAt(const Signal& x, double frame, int reach)
{
    const long centre = std::lround(frame);
    float s = 0.0f;
    for (long i = std::max(0l, centre - reach); i <= centre + reach && i < (long) x.size(); ++i)
        s = std::max(s, x[(std::size_t) i]);
    return s;
}

double MeanAt(const Signal& x, const std::vector<double>& frames, double fraction, int reach)
{
    // The mean strength `fraction` of the way from each beat to the next.
    double s = 0.0;
    int n = 0;
    for (std::size_t b = 0; b + 1 < frames.size(); ++b)
    {
        s += StrengthAt(x, frames[b] + fraction * (frames[b + 1] - frames[b]), reach);
        ++n;
    }
    return n > 0 ? s / n : 0.0;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::nth_element(v.begin(), v.begin() + (long) v.size() / 2, v.end());
    return v[v.size() / 2];
}

double TempoOf(const std::vector<double>& frames, double frameRate)
{
    std::vector<double> intervals;
    for (std::size_t b = 1; b < frames.size(); ++b)
        intervals.push_back(frames[b] - frames[b - 1]);
    const double m = Median(intervals);
    return m > 0.0 ? 60.0 * frameRate / m : 0.0;
}

std::vector<double> AsDouble(const std::vector<int>& frames) { return {frames.begin(), frames.end()}; }

struct Grid
{
    double start = 0.0, period = 0.0; // beat k at start + k period
    long first = 0, last = 0;         // the first and last beat's numbers
    double onLine = 0.0;              // the share of beats within `lineTolerance` of the line or half a beat off
    double drift = 0.0;               // seconds: the furthest the beats on the line stray, over eight beats
};

/** One steady tempo through beats numbered by their time, the beats that stray far dropped from the fit. */
Grid FitGrid(const std::vector<double>& t)
{
    constexpr double lineTolerance = 0.030;
    Grid g;
    std::vector<double> intervals;
    for (std::size_t i = 1; i < t.size(); ++i)
        intervals.push_back(t[i] - t[i - 1]);
    g.period = Median(intervals);
    g.start = t.front();
    std::vector<long> k(t.size());
    std::vector<bool> use(t.size(), true);
    // First numbered beat by beat (so that a median period a little off does not add up over hundreds of
    // beats), then by the fitted line.
    k[0] = 0;
    for (std::size_t i = 1; i < t.size(); ++i)
        k[i] = k[i - 1] + std::max(1l, std::lround((t[i] - t[i - 1]) / g.period));
    for (int pass = 0; pass < 3; ++pass)
    {
        if (pass > 0)
            for (std::size_t i = 0; i < t.size(); ++i)
                k[i] = std::lround((t[i] - g.start) / g.period);
        double n = 0, sk = 0, st = 0, skk = 0, skt = 0;
        for (std::size_t i = 0; i < t.size(); ++i)
            if (use[i])
            {
                const double x = (double) k[i];
                n += 1, sk += x, st += t[i], skk += x * x, skt += x * t[i];
            }
        if (n < 2 || n * skk - sk * sk <= 0.0)
            break;
        g.period = (n * skt - sk * st) / (n * skk - sk * sk);
        g.start = (st - g.period * sk) / n;
        // The next pass fits only what lies near this line.
        for (std::size_t i = 0; i < t.size(); ++i)
            use[i] = std::abs(t[i] - (g.start + g.period * (double) k[i])) <= std::max(lineTolerance, 0.1 * g.period);
    }
    std::size_t on = 0;
    std::vector<double> off;
    for (std::size_t i = 0; i < t.size(); ++i)
    {
        const double r = t[i] - (g.start + g.period * (double) k[i]);
        const double folded = r - std::round(r / (0.5 * g.period)) * 0.5 * g.period;
        on += std::abs(folded) <= lineTolerance ? 1u : 0u;
        if (std::abs(r) <= 0.25 * g.period)
            off.push_back(r);
    }
    g.onLine = t.empty() ? 0.0 : (double) on / (double) t.size();
    double sum = 0.0;
    const std::size_t span = std::min<std::size_t>(8, off.size());
    for (std::size_t i = 0; i < off.size(); ++i)
    {
        sum += off[i];
        if (i >= span)
            sum -= off[i - span];
        if (i + 1 >= span && span > 0)
            g.drift = std::max(g.drift, std::abs(sum / (double) span));
    }
    g.first = std::lround((t.front() - g.start) / g.period);
    g.last = std::lround((t.back() - g.start) / g.period);
    return g;
}

/** Chroma summed over the note frames between two onset frames. */
Envelopes::Chroma ChromaOver(const Envelopes& e, double fromFrame, double toFrame)
{
    Envelopes::Chroma c{};
    const auto a = (long) std::floor(e.NoteFrameAt(e.FrameTime(fromFrame)));
    const auto b = (long) std::ceil(e.NoteFrameAt(e.FrameTime(toFrame)));
    for (long k = std::max(0l, a); k < std::min((long) e.chroma.size(), b); ++k)
        for (std::size_t p = 0; p < 12; ++p)
            c[p] += e.chroma[(std::size_t) k][p];
    return c;
}

double ChromaDistance(const Envelopes::Chroma& a, const Envelopes::Chroma& b)
{
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t p = 0; p < 12; ++p)
        ab += a[p] * b[p], aa += a[p] * a[p], bb += b[p] * b[p];
    return aa > 0 && bb > 0 ? 1.0 - ab / std::sqrt(aa * bb) : 0.0;
}

/** How alike the chroma of beats `lag` beats apart is, on average (1: the same chords). */
double HarmonySimilarity(const Envelopes& e, const std::vector<double>& frames, std::size_t lag)
{
    std::vector<Envelopes::Chroma> perBeat;
    for (std::size_t b = 0; b + 1 < frames.size(); ++b)
        perBeat.push_back(ChromaOver(e, frames[b], frames[b + 1]));
    double sum = 0.0;
    int n = 0;
    for (std::size_t b = 0; b + lag < perBeat.size(); ++b)
    {
        sum += 1.0 - ChromaDistance(perBeat[b], perBeat[b + lag]);
        ++n;
    }
    return n > 0 ? sum / n : 0.0;
}

/** How alike alternate beats are in one band: 1 where even and odd beats are as strong. */
double Alternation(const Signal& x, const std::vector<double>& frames)
{
    double even = 0.0, odd = 0.0;
    for (std::size_t b = 0; b < frames.size(); ++b)
        (b % 2 ? odd : even) += StrengthAt(x, frames[b], 2);
    return (std::min(even, odd) + 1e-3) / (std::max(even, odd) + 1e-3);
}

/** How much more a band's strength per beat correlates `lag` beats on than `against` beats on (two
    against one: a backbeat, or a
    kick on 1 and 3, repeats every other beat), over its variance. */
double LagContrast(const Signal& x, const std::vector<double>& frames, std::size_t lag = 2, std::size_t against = 1)
{
    std::vector<double> v;
    for (const double f : frames)
        v.push_back(StrengthAt(x, f, 2));
    if (v.size() < 4)
        return 0.0;
    const double mean = std::accumulate(v.begin(), v.end(), 0.0) / (double) v.size();
    if (v.size() <= lag + 1)
        return 0.0;
    double var = 0.0, one = 0.0, two = 0.0;
    for (std::size_t i = 0; i < v.size(); ++i)
    {
        var += (v[i] - mean) * (v[i] - mean);
        if (i + against < v.size())
            one += (v[i] - mean) * (v[i + against] - mean);
        if (i + lag < v.size())
            two += (v[i] - mean) * (v[i + lag] - mean);
    }
    return var > 0.0
               ? (two / (double) (v.size() - lag) - one / (double) (v.size() - against)) / (var / (double) v.size())
               : 0.0;
}

/** Which of two phases half a beat apart is on the beat: per band, the strength on the beats and half-way. */
std::vector<double> PhaseFeatures(const Signals& s, const std::vector<double>& frames)
{
    std::vector<double> f;
    for (const Signal* x : {&s.pulse, &s.low, &s.lowMid, &s.snare, &s.high, &s.notes, &s.flux, &s.lowEnergy})
    {
        const double on = MeanAt(*x, frames, 0.0, 2), half = MeanAt(*x, frames, 0.5, 2);
        f.push_back(std::log((on + 0.05) / (half + 0.05)));
    }
    // The beats of a backbeat alternate (kick, then kick and snare); the off-beats between them are alike.
    for (const Signal* x : {&s.pulse, &s.low, &s.snare, &s.snareness})
    {
        f.push_back(Alternation(*x, frames));
        f.push_back(LagContrast(*x, frames));
    }
    return f;
}

/** The snare's band counted in fours peaks on one phase alone, or two beats from the kick's: the backbeat of
    a song at half the beats' tempo. */
bool HalfTimeBackbeat(const Signals& s, const std::vector<double>& frames)
{
    double snares[4] = {0, 0, 0, 0}, kicks[4] = {0, 0, 0, 0};
    for (std::size_t b = 0; b < frames.size(); ++b)
    {
        snares[b % 4] += StrengthAt(s.snare, frames[b], 2);
        kicks[b % 4] += StrengthAt(s.low, frames[b], 2);
    }
    const double floor = *std::min_element(snares, snares + 4);
    const auto backbeat = (std::size_t)(std::max_element(snares, snares + 4) - snares);
    const auto kick = (std::size_t)(std::max_element(kicks, kicks + 4) - kicks);
    const auto opposite = (backbeat + 2) % 4;
    return opposite == kick || snares[opposite] - floor < 0.5 * (snares[backbeat] - floor);
}

constexpr std::size_t levelFeatures = 22;

/**
    What decides the metrical level, for beats tracked at one: the tempo itself; where each band's onsets
    fall (on the beats, half-way, a third of the way); how many beats sit on an onset and how alike alternate
    beats are; where the snare and the kick repeat (every other beat, every fourth); how long the chords
    last in beats.
*/
std::array<double, levelFeatures> LevelFeatures(const Signals& s, const std::vector<double>& frames, double tempo,
                                                const Envelopes& e)
{
    const auto ratio = [](double a, double b) { return (a + 0.05) / (b + 0.05); };
    // A band's strength half-way between beats over its strength on them.
    const auto halfWay = [&](const Signal& x) { return ratio(MeanAt(x, frames, 0.5, 2), MeanAt(x, frames, 0.0, 2)); };
    const double third = 0.5 * (MeanAt(s.pulse, frames, 1.0 / 3.0, 2) + MeanAt(s.pulse, frames, 2.0 / 3.0, 2));
    double even = 0.0, odd = 0.0;
    std::size_t covered = 0; // beats on an onset of their own
    for (std::size_t b = 0; b < frames.size(); ++b)
    {
        const double here = StrengthAt(s.pulse, frames[b], 2);
        (b % 2 ? odd : even) += here;
        covered += here >= 1.0 ? 1u : 0u;
    }
    const double l2 = std::log2(tempo / 120.0);
    return {l2,
            l2 * l2,
            halfWay(s.pulse),
            ratio(third, MeanAt(s.pulse, frames, 0.0, 2)),
            (double) covered / (double) std::max<std::size_t>(1, frames.size()),
            std::min(even, odd) / std::max(1e-9, std::max(even, odd)),
            halfWay(s.snare),
            halfWay(s.low),
            halfWay(s.high),
            LagContrast(s.snare, frames),
            LagContrast(s.low, frames),
            HarmonySimilarity(e, frames, 1),
            HarmonySimilarity(e, frames, 2),
            HarmonySimilarity(e, frames, 4),
            LagContrast(s.snareness, frames),
            Alternation(s.snareness, frames),
            halfWay(s.snareness),
            LagContrast(s.kickness, frames),
            Alternation(s.kickness, frames),
            halfWay(s.kickness),
            LagContrast(s.snare, frames, 4, 2),
            LagContrast(s.snareness, frames, 4, 2)};
}

// The level's inputs: its own features, then for the levels twice, half and three times as fast whether there
// is one and these of its features (the half-way pulse, the thirds, the beats on onsets, the half-way snare).
const int levelRelated[] = {2, 3, 4, 6};
static_assert(std::size(BeatWeights::levelWeights) == levelFeatures + 3 * (1 + std::size(levelRelated)) + 1,
              "the level's weights are for other inputs: run make beat-train");
// PhaseFeatures' eight bands' log ratios and four bands' alternation and lag contrast; DownbeatCues' seven.
static_assert(std::size(BeatWeights::phaseWeights) == 8 + 2 * 4, "run make beat-train");
static_assert(std::size(BeatWeights::downbeatWeights) == 7 + 1, "run make beat-train");

double Dot(const double* w, const std::vector<double>& f)
{
    double s = 0.0;
    for (std::size_t i = 0; i < f.size(); ++i)
        s += w[i] * f[i];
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

/** Per beat, what says a bar begins there: the chords changing, the kick, the backbeat (which says it does
    not), a new note, the loudness. Each in units of its own deviation over the piece. */
std::vector<std::vector<double>> DownbeatCues(const Signals& s, const Envelopes& e, const std::vector<double>& frames)
{
    const std::size_t n = frames.size();
    std::vector<std::vector<double>> cues(n);
    for (std::size_t b = 0; b < n; ++b)
    {
        const double prev = b > 0 ? frames[b - 1] : frames[b] - (n > 1 ? frames[1] - frames[0] : 1.0);
        const double next = b + 1 < n ? frames[b + 1] : frames[b] + (frames[b] - prev);
        const double prev2 = b > 1 ? frames[b - 2] : prev - (frames[b] - prev);
        const double next2 = b + 2 < n ? frames[b + 2] : next + (next - frames[b]);
        cues[b] = {ChromaDistance(ChromaOver(e, prev, frames[b]), ChromaOver(e, frames[b], next)),
                   ChromaDistance(ChromaOver(e, prev2, frames[b]), ChromaOver(e, frames[b], next2)),
                   StrengthAt(s.low, frames[b], 2),
                   StrengthAt(s.snare, frames[b], 2),
                   StrengthAt(s.notes, frames[b], 2),
                   StrengthAt(s.high, frames[b], 2),
                   StrengthAt(s.pulse, frames[b], 2)};
    }
    // The onsets standardised over the piece, so that the weights mean the same in a quiet piano piece and in
    // a mix; the chords' change as it is (0 to 1), so that drums alone, whose chroma barely changes, do not
    // have its noise blown up to look like harmony.
    if (n > 1)
        for (std::size_t k = 2; k < cues[0].size(); ++k)
        {
            double mean = 0, squares = 0;
            for (const auto& c : cues)
                mean += c[k];
            mean /= (double) n;
            for (const auto& c : cues)
                squares += (c[k] - mean) * (c[k] - mean);
            const double deviation = std::sqrt(squares / (double) n) + 1e-9;
            for (auto& c : cues)
                c[k] = (c[k] - mean) / deviation;
        }
    return cues;
}

/**
    The position of each beat in its bar, by Viterbi over the beats: a bar of any of the `metres` (beats per
    bar), one beat on from the last, a new bar after the last beat of one (rarely in another metre, for a
    medley), the first beat anywhere in a bar (a pickup). Each beat's downbeat score is its log odds of
    beginning a bar, counted where it does.
*/
std::vector<int> BarPositions(const std::vector<double>& score, const std::vector<int>& metres,
                              std::vector<int>& metreOf)
{
    const std::size_t n = score.size();
    struct State
    {
        int metre, position;
    };
    std::vector<State> states;
    for (const int m : metres)
        for (int p = 0; p < m; ++p)
            states.push_back({m, p});
    const std::size_t S = states.size();
    constexpr double change = -12.0; // a change of metre between bars, in log odds
    constexpr double restart = -9.0; // a bar cut short (a beat dropped or added by the music)
    std::vector<double> value(S), next(S);
    std::vector<std::vector<int>> from(n, std::vector<int>(S, -1));
    const auto emit = [&](std::size_t b, const State& st) { return st.position == 0 ? score[b] : 0.0; };
    // Most music begins on bar 1: the first beat's bar starts there unless its cues say plainly that it is a
    // pickup (measured on the corpus: 92 of 100 pieces get bar 1, 81 without this; two pickups of solo piano
    // are lost to it).
    constexpr double startsABar = 8.0;
    for (std::size_t s = 0; s < S; ++s)
        value[s] =
            emit(0, states[s]) + (states[s].metre == 4 ? 0.5 : 0.0) + (states[s].position == 0 ? startsABar : 0.0);
    for (std::size_t b = 1; b < n; ++b)
    {
        for (std::size_t s = 0; s < S; ++s)
        {
            const auto& st = states[s];
            double best = -1e300;
            int arg = -1;
            for (std::size_t q = 0; q < S; ++q)
            {
                const auto& pt = states[q];
                double t;
                if (st.position == pt.position + 1 && st.metre == pt.metre)
                    t = 0.0;
                else if (st.position == 0 && pt.position == pt.metre - 1)
                    t = st.metre == pt.metre ? 0.0 : change;
                else if (st.position == 0)
                    t = restart;
                else
                    continue;
                if (value[q] + t > best)
                    best = value[q] + t, arg = (int) q;
            }
            next[s] = best + emit(b, st);
            from[b][s] = arg;
        }
        std::swap(value, next);
    }
    std::vector<int> positions(n);
    metreOf.assign(n, 4);
    auto s = (int) (std::max_element(value.begin(), value.end()) - value.begin());
    for (std::size_t b = n; b-- > 0;)
    {
        positions[b] = states[(std::size_t) s].position;
        metreOf[b] = states[(std::size_t) s].metre;
        if (b > 0)
            s = from[b][(std::size_t) s];
    }
    return positions;
}
/** A section's beats at the level and phase chosen, with the next likeliest level's and the other phase's,
    and how far ahead of them the choices were (the probability each choice is right). */
struct Tracked
{
    std::vector<double> frames, otherPhase, otherLevel;
    double levelSure = 1.0, phaseSure = 1.0;
};

double Logistic(double x) { return 1.0 / (1.0 + std::exp(-x)); }

/**
    The beats of frames [from, to): the metrical level chosen among the candidates the path allows, then the
    phase. Empty where no level can be tracked there.
*/
Tracked TrackSection(const Signals& s, const Envelopes& e, const TempoPath& path, int from, int to,
                     std::optional<double> knownTempo, BeatExplanation* why)
{
    const double fr = e.frameRate;
    const Signal pulse(s.pulse.begin() + from, s.pulse.begin() + to);
    std::vector<double> tempi;
    for (std::size_t w = 0; w < path.Tempi().size(); ++w)
        if (e.FrameAt(path.Centres()[w]) >= from - 0.25 * (to - from) && e.FrameAt(path.Centres()[w]) <= to)
            tempi.push_back(path.Tempi()[w]);
    const double pathTempo = tempi.empty() ? path.TempoAt(e.FrameTime(0.5 * (from + to))) : Median(tempi);

    // The metrical level: the beats tracked at each level the path allows, each scored.
    struct Candidate
    {
        double factor;
        std::vector<double> frames;
        double tempo, score;
        std::vector<double> features;
    };
    std::vector<Candidate> candidates;
    // Candidates are tracked on the pulse at half its rate (a beat's place needs no finer time to be
    // compared), the one chosen again at the full rate. Frames here count from the section's start.
    Signal coarse((pulse.size() + 1) / 2, 0.0f);
    for (std::size_t i = 0; i < pulse.size(); ++i)
        coarse[i / 2] = std::max(coarse[i / 2], pulse[i]);
    const auto periodFor = [&](double factor, double rate, double frameSeconds)
    {
        const double start = e.FrameTime(from);
        return [&path, start, rate, frameSeconds, factor](int i)
        { return rate * 60.0 / (path.TempoAt(start + i * frameSeconds) * factor); };
    };
    const auto absolute = [from](std::vector<double> frames)
    {
        for (auto& f : frames)
            f += from;
        return frames;
    };
    if (knownTempo)
    {
        const double known = *knownTempo;
        candidates.push_back({1.0,
                              absolute(AsDouble(TrackAlong(pulse, [fr, known](int) { return fr * 60.0 / known; }))),
                              known,
                              0.0,
                              {}});
    }
    else
        for (const double factor : {0.25, 1.0 / 3.0, 0.5, 2.0 / 3.0, 1.0, 1.5, 2.0, 3.0, 4.0})
        {
            const double intended = pathTempo * factor;
            if (intended < BeatTracker::slowestTempo || intended > BeatTracker::fastestTempo)
                continue;
            auto frames = AsDouble(TrackAlong(coarse, periodFor(factor, fr / 2.0, 2.0 / fr)));
            for (auto& f : frames)
                f = 2.0 * f + 0.5;
            if (frames.size() < 8)
                continue;
            Candidate c{factor, absolute(std::move(frames)), 0.0, 0.0, {}};
            c.tempo = TempoOf(c.frames, fr);
            const auto features = LevelFeatures(s, c.frames, c.tempo, e);
            c.features.assign(features.begin(), features.end());
            candidates.push_back(std::move(c));
        }
    // Each level is judged with what the levels twice, half and three times as fast show beside it.
    if (!knownTempo)
    {
        std::vector<std::vector<double>> inputs;
        for (const auto& c : candidates)
        {
            auto in = c.features;
            for (const double ratio : {2.0, 0.5, 3.0})
            {
                const Candidate* near = nullptr;
                const auto off = [&](const Candidate& o) { return std::abs(o.tempo / (c.tempo * ratio) - 1.0); };
                for (const auto& other : candidates)
                    if (off(other) < 0.06 && (near == nullptr || off(other) < off(*near)))
                        near = &other;
                in.push_back(near != nullptr ? 1.0 : 0.0);
                for (const int k : levelRelated)
                    in.push_back(near != nullptr ? near->features[(std::size_t) k] : 0.0);
            }
            inputs.push_back(std::move(in));
        }
        for (std::size_t i = 0; i < candidates.size(); ++i)
        {
            candidates[i].features = std::move(inputs[i]);
            candidates[i].score = Dot(BeatWeights::levelWeights, candidates[i].features) +
                                  BeatWeights::levelWeights[candidates[i].features.size()];
        }
    }
    Tracked out;
    if (candidates.empty() || candidates.front().frames.size() < 8)
        return out;
    std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) { return a.score > b.score; });
    if (why)
        for (const auto& c : candidates)
            why->levels.push_back({c.factor, c.tempo, c.features, c.score});
    double total = 0.0;
    for (const auto& c : candidates)
        total += Logistic(c.score);
    out.levelSure = knownTempo ? 1.0 : Logistic(candidates.front().score) / total;

    // The chosen level tracked at the full rate, and the phase: the beats, or the points half-way between.
    const auto atLevel = [&](const Candidate& c)
    { return knownTempo ? c.frames : absolute(AsDouble(TrackAlong(pulse, periodFor(c.factor, fr, 1.0 / fr)))); };
    const auto phased = [&](std::vector<double> frames, std::vector<double>* other, double* sure, bool explain)
    {
        std::vector<double> shifted;
        for (std::size_t b = 0; b + 1 < frames.size(); ++b)
            shifted.push_back(0.5 * (frames[b] + frames[b + 1]));
        const auto here = PhaseFeatures(s, frames), there = PhaseFeatures(s, shifted);
        if (why && explain)
        {
            why->phases = {here, there};
            for (const double f : frames)
                why->tracked.push_back(e.FrameTime(f));
        }
        const double margin = Dot(BeatWeights::phaseWeights, there) - Dot(BeatWeights::phaseWeights, here);
        if (sure)
            *sure = Logistic(std::abs(margin));
        if (margin > 0.0)
            std::swap(frames, shifted);
        if (other)
            *other = std::move(shifted);
        return frames;
    };
    // A backbeat says the rest: where the snare's band, counted in fours, peaks on one phase alone, or two
    // beats from the kick's, the beats are twice the song's (at the right tempo the snare falls on every
    // other beat): the half is taken where the level's model found it nearly as likely. (Measured on the
    // corpus: a snare's band in a full mix holds much else, so the rule alone halves songs it should not.)
    constexpr double halfTimeMargin = 0.75;
    if (!knownTempo && HalfTimeBackbeat(s, candidates.front().frames))
        for (std::size_t i = 1; i < candidates.size(); ++i)
            if (std::abs(candidates[i].tempo / candidates.front().tempo - 0.5) < 0.03 &&
                candidates[i].tempo >= BeatTracker::slowestTempo + 10.0 &&
                Logistic(candidates[i].score) >= halfTimeMargin * Logistic(candidates.front().score))
            {
                std::rotate(candidates.begin(), candidates.begin() + (long) i, candidates.begin() + (long) i + 1);
                break;
            }
    out.frames = phased(atLevel(candidates.front()), &out.otherPhase, &out.phaseSure, true);
    // The next likeliest level: the best candidate at a tempo of its own.
    for (std::size_t i = 1; i < candidates.size(); ++i)
        if (std::abs(candidates[i].tempo / candidates.front().tempo - 1.0) > 0.08)
        {
            out.otherLevel = phased(atLevel(candidates[i]), nullptr, nullptr, false);
            break;
        }
    return out;
}
} // namespace

namespace
{
/** A beat at all in frames [from, to): the pulse recurs clearly at the beats' tempo, or (a tempo that moves
    smears that) the beats sit on onsets far stronger than the pulse's average. Noise does neither. */
bool HasBeat(const Envelopes& e, const Signals& s, const std::vector<double>& beats, int from, int to)
{
    if (beats.size() < 8)
        return false;
    double atBeats = 0.0;
    std::size_t on = 0;
    for (const double f : beats)
    {
        const double here = StrengthAt(s.pulse, f, 2);
        atBeats += here;
        on += here >= 1.0 ? 1u : 0u;
    }
    atBeats /= (double) beats.size();
    const double covered = (double) on / (double) beats.size();
    const double everywhere =
        std::accumulate(s.pulse.begin() + from, s.pulse.begin() + to, 0.0) / (double) std::max(1, to - from);
    const double ratio = everywhere > 0.0 ? atBeats / everywhere : 0.0;
    // How clearly the pulse recurs at the beats' own tempo, in windows of 12 s (a tempo that moves stays
    // about steady in each): the autocorrelation at one to four beats, over its value at lag 0.
    const auto at = [&](int a, int b, double l)
    {
        const auto whole = (int) l;
        const double f = l - whole;
        double sum = 0.0;
        for (int i = a; i + whole + 1 < b; ++i)
            sum += s.pulse[(std::size_t) i] *
                   ((1.0 - f) * s.pulse[(std::size_t)(i + whole)] + f * s.pulse[(std::size_t)(i + whole + 1)]);
        return sum / std::max(1.0, (double) (b - a) - l);
    };
    std::vector<double> clarities;
    const int window = (int) std::lround(12.0 * s.frameRate);
    for (int a = from; a < to; a += window)
    {
        const int b = std::min(to, a + window);
        std::vector<double> inside;
        for (const double f : beats)
            if (f >= a && f < b)
                inside.push_back(f);
        if (inside.size() < 4 || b - a < window / 2)
            continue;
        const double lag = s.frameRate * 60.0 / TempoOf(inside, s.frameRate);
        const double zero = at(a, b, 0.0);
        double comb = 0.0;
        // Near each multiple (a frame either side), as the tempo's own comb reads a pulse at half its rate.
        for (int k = 1; k <= 4; ++k)
            comb += std::max({at(a, b, k * lag - 1.0), at(a, b, k * lag), at(a, b, k * lag + 1.0)});
        clarities.push_back(zero > 0.0 ? comb / (4.0 * zero) : 0.0);
    }
    const double clarity = Median(clarities);
    // Notes: chroma with pitch classes far above the rest (noise spreads over all twelve alike).
    double tonal = 0.0;
    int frames = 0;
    const auto firstNote = (long) std::max(0.0, std::floor(e.NoteFrameAt(e.FrameTime(from))));
    const auto lastNote = (long) std::min((double) e.chroma.size(), std::ceil(e.NoteFrameAt(e.FrameTime(to))));
    for (long k = firstNote; k < lastNote; ++k)
    {
        const auto& c = e.chroma[(std::size_t) k];
        tonal += 12.0 * *std::max_element(c.begin(), c.end());
        ++frames;
    }
    tonal = frames > 0 ? tonal / frames : 0.0;
    // Drums recur clearly with strong onsets on the beats; music without them has notes where noise has none
    // (measured on the corpus against white, pink, modulated and tremolo noise, random bursts and a tone:
    // noise recurs up to 0.74 with onsets 5 to 6 times its average, but its chroma is 1.5 to 1.6 at most).
    return covered >= minimumCovered && ((clarity >= minimumClarity && ratio >= minimumBeatStrength) ||
                                         (tonal >= minimumTonal && clarity >= 0.2 && ratio >= 3.5));
}

/** What a run of beat frames says once read: the music's extent, each beat on its attack, the metre and bar
    lines, one tempo or a map. */
struct Reader
{
    const Envelopes& e;
    const Signals& s;
    const TempoPath& path;
    std::size_t sections;
    std::optional<double> knownTempo;
    std::optional<MusicalTime::TimeSignature> knownSignature;

    std::optional<BeatFinding> Read(std::vector<double> frames, BeatExplanation* why) const
    {
        const auto& pulse = s.pulse;
        if (frames.size() < 8)
            return std::nullopt;
        const double tempo = TempoOf(frames, e.frameRate);

        // Beats before the music starts and after it ends are the tracker's guesses in silence.
        std::vector<float> strength;
        for (const double f : frames)
            strength.push_back(StrengthAt(pulse, f, 2));
        {
            std::vector<double> sorted(strength.begin(), strength.end());
            const double audible = 0.1 * Median(sorted);
            std::size_t first = 0, end = frames.size();
            while (first < end && strength[first] < audible)
                ++first;
            while (end > first && strength[end - 1] < audible)
                --end;
            if (end - first < 8)
                return std::nullopt;
            frames = std::vector<double>(frames.begin() + (long) first, frames.begin() + (long) end);
            strength = std::vector<float>(strength.begin() + (long) first, strength.begin() + (long) end);
        }

        BeatFinding found;
        const double beatSeconds = 60.0 / tempo;
        const double reach = std::min(0.035, 0.2 * beatSeconds);
        std::vector<bool> attacked;
        for (const double f : frames)
        {
            const auto attack = Attack(e, e.FrameTime(f), reach);
            found.beats.push_back(attack.value_or(e.FrameTime(f)));
            attacked.push_back(attack.has_value());
        }
        FillBetweenAttacks(found.beats, attacked);

        // Binary or ternary: what the beats divide into.
        const double half = MeanAt(pulse, frames, 0.5, 1);
        const double thirds = std::min(MeanAt(pulse, frames, 1.0 / 3.0, 1), MeanAt(pulse, frames, 2.0 / 3.0, 1));
        const double subdivision = std::log((thirds + 0.05) / (half + 0.05));
        // The music's own: a signature the user gives names the bars, not what the beats divide into.
        const bool compound = subdivision > BeatWeights::compoundSubdivision;
        const double beatQuarters = compound ? 1.5 : 1.0;
        if (why)
            why->subdivision = subdivision;

        // Bar lines.
        const auto cues = DownbeatCues(s, e, frames);
        std::vector<double> score;
        // Each beat's log odds of a downbeat, less the odds of one in four: what the cues add to the metre's
        // own expectation, which the bar's length already brings.
        const double base = std::log(BeatWeights::downbeatShare / (1.0 - BeatWeights::downbeatShare));
        for (const auto& c : cues)
            score.push_back(Dot(BeatWeights::downbeatWeights, c) + BeatWeights::downbeatWeights[c.size()] - base);
        if (why)
        {
            why->beats = cues;
            why->beatTimes = found.beats;
        }
        std::vector<int> metres;
        if (knownSignature)
        {
            // The user's bar in the beats tracked (3/4 over dotted quarters: two of them), else in its own beats.
            const double inBeats = MusicalTime::QuarterNotesPerBar(*knownSignature) / beatQuarters;
            metres = {std::abs(inBeats - std::round(inBeats)) < 1e-9 && inBeats >= 1.0
                          ? (int) std::lround(inBeats)
                          : MusicalTime::BeatsPerBar(*knownSignature)};
        }
        else if (compound)
            metres = {2, 4};
        else
            metres = {3, 4};
        std::vector<int> metreOf;
        const auto positions = BarPositions(score, metres, metreOf);
        found.downbeat = 0;
        while (found.downbeat + 1 < (int) positions.size() && positions[(std::size_t) found.downbeat] != 0)
            ++found.downbeat;
        for (std::size_t b = 0; b < positions.size(); ++b)
            if (positions[b] == 0 && (int) b >= found.downbeat)
                found.downbeats.push_back(found.beats[b]);
        const int beatsPerBar = metreOf[(std::size_t) found.downbeat];
        if (knownSignature)
            found.signature = *knownSignature;
        else if (compound)
            found.signature = {beatsPerBar * 3, 8};
        else
            found.signature = {beatsPerBar, 4};
        const double quartersPerBeat =
            knownSignature ? beatQuarters : MusicalTime::QuarterNotesPerBeat(found.signature);
        found.quartersPerBeat = quartersPerBeat;

        // One tempo through every beat: each beat numbered by its time (so that a beat the tracker missed or
        // added does not shift the rest), a line fitted through them, and the beats half a beat off it (a
        // stretch tracked on the off-beats) counted as on it.
        const auto steadyLine = FitGrid(found.beats);
        found.drift = steadyLine.drift;
        found.steady = steadyLine.onLine >= steadyShare && steadyLine.drift < BeatFinding::steadyDrift && sections == 1;
        if (found.steady)
        {
            // The beats on the line, bar lines every bar from bar 1's.
            const double t0 = found.beats[(std::size_t) found.downbeat];
            const long kFirst = steadyLine.first, kLast = steadyLine.last;
            const long kDown = std::lround((t0 - steadyLine.start) / steadyLine.period);
            found.beats.clear();
            found.downbeats.clear();
            for (long k = kFirst; k <= kLast; ++k)
            {
                found.beats.push_back(steadyLine.start + steadyLine.period * (double) k);
                if (k >= kDown && (k - kDown) % beatsPerBar == 0)
                    found.downbeats.push_back(found.beats.back());
            }
            found.downbeat = (int) std::clamp(kDown - kFirst, 0l, (long) found.beats.size() - 1);
            found.tempo = quartersPerBeat * 60.0 / steadyLine.period;
            found.firstDownbeat = found.beats[(std::size_t) found.downbeat];
        }
        else
        {
            const double span = found.beats.back() - found.beats.front();
            found.tempo = quartersPerBeat * 60.0 * (double) (found.beats.size() - 1) / span;
            found.firstDownbeat = found.beats[(std::size_t) found.downbeat];
        }
        if (knownTempo)
            found.tempo = *knownTempo;
        {
            const auto percent = std::to_string((int) std::lround(100.0 * steadyLine.onLine));
            const auto ms = std::to_string((int) std::lround(1000.0 * steadyLine.drift));
            if (found.steady)
                found.steadiness = "one tempo holds " + percent + " % of the beats, none strays " + ms + " ms";
            else if (sections > 1)
                found.steadiness = "the tempo changes between " + std::to_string(sections) + " sections";
            else if (steadyLine.onLine < steadyShare)
                found.steadiness = "one tempo holds only " + percent + " % of the beats";
            else
                found.steadiness = "the beats stray " + ms + " ms from one tempo";
        }
        return found;
    }
};
} // namespace

std::optional<BeatFinding> BeatTracker::Find(const Envelopes& e, std::optional<double> knownTempo,
                                             std::optional<MusicalTime::TimeSignature> knownSignature,
                                             BeatExplanation* why)
{
    const double fr = e.frameRate;
    if (e.flux.size() < (std::size_t)(4.0 * fr))
        return std::nullopt;
    const auto s = Prepare(e);
    const auto& pulse = s.pulse;
    if (!(std::accumulate(pulse.begin(), pulse.end(), 0.0) > 0.0))
        return std::nullopt;

    const TempoPath path(pulse, fr);
    // Sections of their own tempo (a medley, a DJ mix), each tracked and read on its own; most music is one.
    std::vector<std::pair<int, int>> sections;
    {
        int from = 0;
        for (const double cut : knownTempo ? std::vector<double>{} : path.Boundaries(sectionSeconds))
        {
            const int to = std::clamp((int) std::lround(e.FrameAt(cut)), from, (int) pulse.size());
            sections.push_back({from, to});
            from = to;
        }
        sections.push_back({from, (int) pulse.size()});
    }
    if (why)
    {
        why->pathTempi = path.Tempi();
        for (const auto& section : sections)
            why->sectionStarts.push_back(e.FrameTime(section.first));
    }
    std::vector<double> frames;
    std::vector<std::pair<double, double>> beatless;
    Tracked main;
    double tempo = 0.0;
    std::size_t longest = 0;
    for (std::size_t k = 0; k < sections.size(); ++k)
        if (sections[k].second - sections[k].first > sections[longest].second - sections[longest].first)
            longest = k;
    for (std::size_t k = 0; k < sections.size(); ++k)
    {
        const auto [from, to] = sections[k];
        auto tracked = TrackSection(s, e, path, from, to, knownTempo, k == longest ? why : nullptr);
        auto beats = tracked.frames;
        if (!HasBeat(e, s, beats, from, to))
        {
            if (!beatless.empty() && std::abs(beatless.back().second - e.FrameTime(from)) < 1e-9)
                beatless.back().second = e.FrameTime(to);
            else
                beatless.push_back({e.FrameTime(from), e.FrameTime(to)});
            beats.clear();
            if (k == longest)
                longest = sections.size(); // no section's explanation, no alternatives
        }
        if (k == longest)
            main = std::move(tracked);
        // Where two sections meet, the later one's beats start at least half a beat after the earlier's.
        if (!frames.empty() && !beats.empty())
        {
            const double gap = frames.size() >= 2 ? 0.5 * (frames.back() - frames[frames.size() - 2]) : 0.0;
            beats.erase(beats.begin(),
                        std::find_if(beats.begin(), beats.end(), [&](double f) { return f > frames.back() + gap; }));
        }
        if (k == longest)
            tempo = TempoOf(beats, fr);
        frames.insert(frames.end(), beats.begin(), beats.end());
    }
    if (frames.size() < 8 || tempo <= 0.0 || longest == sections.size())
        return std::nullopt;
    const Reader reader{e, s, path, sections.size(), knownTempo, knownSignature};
    auto found = reader.Read(frames, why);
    if (!found)
        return std::nullopt;
    found->beatless = beatless;
    // How sure: the level's and the phase's choices, and how many beats sit on an onset of their own.
    {
        std::size_t on = 0;
        for (const double f : frames)
            on += StrengthAt(pulse, f, 2) >= 1.0 ? 1u : 0u;
        const double covered = (double) on / (double) frames.size();
        found->confidence = std::clamp(main.levelSure * main.phaseSure * std::clamp(covered / 0.7, 0.0, 1.0), 0.0, 1.0);
    }
    // The next likeliest readings, where the piece is one section.
    if (sections.size() == 1 && !knownTempo)
    {
        if (auto other = reader.Read(main.otherLevel, nullptr))
        {
            const double ratio = other->tempo / found->tempo;
            other->reading = ratio < 0.6    ? (ratio < 0.4 ? "a third of the tempo" : "half the tempo")
                             : ratio < 0.9  ? "two thirds of the tempo"
                             : ratio < 1.75 ? "one and a half times the tempo"
                             : ratio < 2.5  ? "twice the tempo"
                                            : "three times the tempo";
            found->alternatives.push_back(std::move(*other));
        }
        if (auto other = reader.Read(main.otherPhase, nullptr))
        {
            other->reading = "the off-beats";
            found->alternatives.push_back(std::move(*other));
        }
        // The likelier of the two first: the phase where that choice was the closer one.
        if (found->alternatives.size() == 2 && main.phaseSure < main.levelSure)
            std::swap(found->alternatives[0], found->alternatives[1]);
    }
    return found;
}
