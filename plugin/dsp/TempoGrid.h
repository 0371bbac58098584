#pragma once

#include <cmath>
#include <cstdlib>
#include <limits>

// The block grid that ties the slowed-down playback to the host's musical time.
// Pure functions, so the arithmetic can be checked without a processor.
namespace TempoGrid
{
constexpr double fallbackTempo = 120.0;
// Sample rates outside (999, 10000000001) Hz are taken as not set (a host reporting
// 0 or garbage); the last usable rate is kept instead.
constexpr double minimumSampleRate = 999.0;
constexpr double maximumSampleRate = 10000000001.0;
constexpr int resizeThreshold = 5;
constexpr double jumpThreshold = 0.05;
// Bounds the engine's memory: a bar at 40 quarter notes per minute and 192 kHz.
// Longer blocks (lower tempos or absurd sample rates) are shortened to this.
constexpr int maximumBlockLength = 1152000;

/** Where the effect puts its blocks: quarter notes per block ("Block Size") and how far ahead of the beat they
    start (the Fade Offset, in seconds). */
struct BlockGrid
{
    double quarterNotes = 1.0;
    float fadeOffsetSeconds = 0.0f;
};

/** Whether a new block length (a new tempo, rate or "Block Size") makes the effect start its blocks anew,
    lined up with the position: a change of a few samples is played through at the length it has. */
inline bool LinesUpAnew(int appliedLength, int newLength)
{
    return std::abs(newLength - appliedLength) > resizeThreshold;
}

/** Quarter notes per block for a "Block Size" mode. The same in every time signature. */
inline double QuarterNotesPerBlock(int mode)
{
    switch (mode)
    {
    case 0:
        return 4.0;
    case 1:
        return 2.0;
    case 2:
        return 1.0;
    case 3:
        return 0.5;
    case 4:
        return 0.25;
    default:
        return 1.0;
    }
}

// The fade offset runs logarithmically from 0.00010001 to 0.20001 seconds:
// exp(v * ln(0.20001 / 0.00010001) - (-ln(0.00010001))), both logarithms rounded to float.
constexpr float fadeOffsetLogRange = 7.6008524894714355f;  // ln(0.20001 / 0.00010001)
constexpr float fadeOffsetLogMinimum = 9.210240364074707f; // -ln(0.00010001)

/** Fade offset in seconds for a normalised value, in single precision: saved projects and the reference
    renderings hold the block positions this rounding gives. */
inline float FadeOffsetSeconds(float normalised)
{
    return std::exp(normalised * fadeOffsetLogRange - fadeOffsetLogMinimum);
}

/** The normalised value whose fade offset is `seconds`: the inverse of FadeOffsetSeconds (in double precision, for
    hosts that give the offset in seconds or milliseconds). */
inline double FadeOffsetNormalised(double seconds)
{
    return (std::log(seconds) + (double) fadeOffsetLogMinimum) / (double) fadeOffsetLogRange;
}

/** A tempo the grid can use: missing, zero, negative or non-finite tempos fall back to 120. */
inline double UsableTempo(double bpm) { return (std::isfinite(bpm) && bpm > 0.0) ? bpm : fallbackTempo; }

/** Fractional position [0, 1) inside the current block. */
inline double BlockPhase(double ppq, double quarterNotesPerBlock, float fadeOffsetSeconds, double bpm)
{
    const double x = ppq / quarterNotesPerBlock + (double) fadeOffsetSeconds * (bpm / 60.0);
    return x - std::floor(x);
}

/** Block length in processing samples, cut toward zero and limited to maximumBlockLength. */
inline int BlockLength(int oversamplingFactor, double sampleRate, double quarterNotesPerBlock, double bpm)
{
    const double length = ((double) oversamplingFactor * sampleRate * quarterNotesPerBlock) / (bpm / 60.0);
    if (!(length < (double) maximumBlockLength))
        return length > 0.0 ? maximumBlockLength : 0; // NaN gives 0
    return length > 0.0 ? (int) length : 0;
}
} // namespace TempoGrid
