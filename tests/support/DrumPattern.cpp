/*
 * Synthesises drum loops whose beat times are known exactly. BeatTimes lays out the beats from the
 * tempo ramp, and Render divides each beat into four steps, looks each step up in the style's
 * strings and mixes the matching drums into one mono buffer. The drums share one seeded noise
 * generator, passed by reference so that successive hits differ, while a repeated render with the
 * same settings draws the same sequence.
 */
#include "DrumPattern.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace testsupport
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// A fixed sequence, the same on every machine.
struct Noise
{
    std::uint32_t state;
    double last = 0.0; // for sounds that filter it
    explicit Noise(std::uint32_t seed) : state(seed) {}
    double Next()
    {
        // Unsigned arithmetic wraps by definition; the top 24 bits are then scaled to -1 up to
        // just below 1.
        state = state * 1664525u + 1013904223u;
        return (double) (state >> 8) / 8388608.0 - 1.0;
    }
};

// Sixteen steps a bar: x a hit.
struct Steps
{
    // Render indexes each string with 0 to 15, so a pattern needs all sixteen characters.
    const char* kick;
    const char* snare;
    const char* hat;
    const char* bass;
};

Steps StepsOf(DrumPattern::Style style)
{
    switch (style)
    {
    case DrumPattern::Style::rock:
        return {"x.......x.x.....", "....x.......x...", "x.x.x.x.x.x.x.x.", "................"};
    case DrumPattern::Style::house:
        return {"x...x...x...x...", "....x.......x...", "..x...x...x...x.", "................"};
    case DrumPattern::Style::breaks:
        return {"x.........x.....", "....x.......x...", "x.x.x.x.x.x.x.x.", "................"};
    case DrumPattern::Style::hiphop:
        return {"x.....x...x.....", "....x.......x...", "x.x.x.x.x.x.x.x.", "x..............."};
    }
    return {"", "", "", ""};
}

void Add(std::vector<float>& audio, double at, double rate, double seconds, double (*sound)(double, Noise&),
         Noise& noise)
{
    // Rounding up keeps the sound's own time from starting below zero. A hit that jitter moves
    // before the start of the buffer loses its opening samples, and one that runs past the end is
    // cut there.
    const auto first = (long) std::ceil(at * rate);
    const auto count = (long) (seconds * rate);
    for (long i = std::max(0L, first); i < first + count && i < (long) audio.size(); ++i)
        audio[(std::size_t) i] += (float) sound((double) i / rate - at, noise);
}

double Kick(double t, Noise& noise)
{
    // A falling sine from 120 to 50 Hz with a short click.
    const double phase = 2.0 * pi * (50.0 * t + 70.0 * 0.03 * (1.0 - std::exp(-t / 0.03)));
    return 0.8 * std::exp(-t / 0.25) * std::sin(phase) + (t < 0.002 ? 0.3 * noise.Next() : 0.0);
}

double Snare(double t, Noise& noise)
{
    return 0.45 * std::exp(-t / 0.08) * noise.Next() + 0.35 * std::exp(-t / 0.05) * std::sin(2.0 * pi * 190.0 * t);
}

double Hat(double t, Noise& noise)
{
    // Noise through a first difference: mostly high frequencies.
    const double n = noise.Next();
    const double high = n - noise.last;
    noise.last = n;
    return 0.12 * std::exp(-t / 0.02) * high;
}

double Bass(double t, Noise&)
{
    return 0.3 * std::min(1.0, t / 0.01) * std::exp(-t / 0.6) * std::sin(2.0 * pi * 55.0 * t);
}
} // namespace

std::vector<double> DrumPattern::BeatTimes() const
{
    const int beats = 4 * bars;
    std::vector<double> times;
    double t = leadInSeconds;
    for (int i = 0; i < beats; ++i)
    {
        times.push_back(t);
        // The last beat gets exactly endTempo. One bar from 120 to 60 has tempos 120, 100, 80 and
        // 60, so its beats fall at 0, 0.5, 1.1 and 1.85 s after the lead-in.
        const double tempo = startTempo + (endTempo - startTempo) * (beats > 1 ? (double) i / (beats - 1) : 0.0);
        t += 60.0 / tempo;
    }
    return times;
}

std::vector<float> DrumPattern::Render() const
{
    const auto beats = BeatTimes();
    // No beat follows the last one, so its steps reuse the interval before it. Reading the last
    // beat requires at least one bar.
    const double lastInterval = beats.size() > 1 ? beats.back() - beats[beats.size() - 2] : 60.0 / startTempo;
    const double end = beats.back() + lastInterval + tailSeconds;
    std::vector<float> audio((std::size_t)(end * sampleRate), 0.0f);
    const auto steps = StepsOf(style);
    Noise noise(12345u), timing(777u);
    for (std::size_t beat = 0; beat < beats.size(); ++beat)
    {
        const double interval = beat + 1 < beats.size() ? beats[beat + 1] - beats[beat] : lastInterval;
        for (int sub = 0; sub < 4; ++sub)
        {
            // Beat 6 with sub 2 is step 10: the third beat of its bar, halfway through.
            const int step = (int) (beat % 4) * 4 + sub;
            double at = beats[beat] + sub * interval / 4.0;
            if (jitterSeconds > 0.0)
                at += jitterSeconds * timing.Next();
            if (steps.kick[step] == 'x')
                Add(audio, at, sampleRate, 0.5, Kick, noise);
            if (steps.snare[step] == 'x')
                Add(audio, at, sampleRate, 0.4, Snare, noise);
            if (steps.hat[step] == 'x')
                Add(audio, at, sampleRate, 0.1, Hat, noise);
            if (steps.bass[step] == 'x')
                Add(audio, at, sampleRate, 2.0, Bass, noise);
        }
    }
    return audio;
}

std::string DrumPattern::Name() const
{
    // In the order of the Style enumerators, which index it.
    static const char* const names[] = {"rock", "house", "breaks", "hiphop"};
    std::string name = names[(int) style];
    char text[96];
    if (std::abs(endTempo - startTempo) > 1e-9)
        std::snprintf(text, sizeof text, " %g to %g", startTempo, endTempo);
    else
        std::snprintf(text, sizeof text, " %g", startTempo);
    name += text;
    if (leadInSeconds > 0.0)
    {
        std::snprintf(text, sizeof text, ", %g s lead-in", leadInSeconds);
        name += text;
    }
    return name;
}
} // namespace testsupport
