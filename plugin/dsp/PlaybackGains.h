#pragma once

#include <algorithm>
#include <cmath>

// Gains of the slowed-down playback, separated from the engine so the fade
// and cross-fade laws can be checked on their own. The precision of each step
// (single or double) is part of the sound: the output is pinned bit for bit.
namespace PlaybackGains
{
/** Cross-fade constant of the two taps at half speed, and of the four at quarter speed. */
constexpr float halfSpeedBlend = 0.707f;
constexpr float quarterSpeedBlend = 0.5f;
/** Slope of the fade without blending, per sample of block length: 500 or 1000 samples to full level. */
constexpr float halfSpeedSlope = 0.002f;
constexpr float quarterSpeedSlope = 0.001f;

/** Distance from the nearer block edge (0..0.5) for a block phase f in [0, 1). */
inline double EdgeDistance(double phase) { return phase < 0.5 ? phase : 1.0 - phase; }

/** Distance from the middle of the block (0..0.5). */
inline double MiddleDistance(double phase) { return std::abs(phase - 0.5); }

/** Fade without blending: rises from 0 at the block edge and reaches 1 after 500 (half) or 1000 (quarter) samples.
    Computed in double precision from the single-precision slopes. */
inline double EdgeGain(int blockLength, double edgeDistance, bool quarterSpeed)
{
    const double k = quarterSpeed ? (double) quarterSpeedSlope : (double) halfSpeedSlope;
    return std::min((double) blockLength * edgeDistance * k, 1.0);
}

/** Square root of a stream's cross-fade law, in single precision: the weight before its constant. */
inline float WeightRoot(double distance) { return std::sqrt((float) std::min(2.0 * distance, 1.0)); }

/** The constant a stream's summed taps are weighted with, besides the root. */
inline float BlendConstant(bool quarterSpeed) { return quarterSpeed ? quarterSpeedBlend : halfSpeedBlend; }

/** Cross-fade weight of a stream; the squares of the two streams' weights sum to a constant. */
inline float BlendWeight(double distance, bool quarterSpeed)
{
    return WeightRoot(distance) * BlendConstant(quarterSpeed);
}
} // namespace PlaybackGains
