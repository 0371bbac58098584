#pragma once

#include <algorithm>
#include <cmath>

// Gains of the slowed-down playback, separated from the engine so the fade
// and cross-fade laws can be checked on their own.
namespace PlaybackGains
{
/** Distance from the nearer block edge (0..0.5) for a block phase f in [0, 1). */
inline double EdgeDistance(double phase) { return phase < 0.5 ? phase : 1.0 - phase; }

/** Distance from the middle of the block (0..0.5). */
inline double MiddleDistance(double phase) { return std::abs(phase - 0.5); }

/** Fade without blending: rises from 0 at the block edge and reaches 1 after 500 (half) or 1000 (quarter) samples. */
inline double EdgeGain(int blockLength, double edgeDistance, bool quarterSpeed)
{
    const double k = quarterSpeed ? (double) 0.001f : (double) 0.002f;
    return std::min((double) blockLength * edgeDistance * k, 1.0);
}

/** Cross-fade weight of a stream; the squares of the two streams' weights sum to a constant. */
inline float BlendWeight(double distance, bool quarterSpeed)
{
    const float w = std::sqrt((float) std::min(2.0 * distance, 1.0));
    return w * (quarterSpeed ? 0.5f : 0.707f);
}
} // namespace PlaybackGains
