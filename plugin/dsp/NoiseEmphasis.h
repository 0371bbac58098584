#pragma once

#include "CorrectlyRoundedSine.h"

// "Noise & Clicks": a bounded, amplified first difference. Smooth content falls
// almost silent, sample-to-sample jumps come out at up to +/-0.5.
namespace NoiseEmphasis
{
/** Amplification of the difference between consecutive samples. */
constexpr float gain = 25.0f;
/** The difference is limited to a quarter turn of the sine, so it saturates instead of folding back. */
constexpr float limit = CorrectlyRoundedSine::maximumArgument;
constexpr float outputScale = 0.5f;

/** The limited, amplified difference: the sine's argument. */
inline float Difference(float input, float previous)
{
    const float d = (input - previous) * gain;
    return d < -limit ? -limit : (d > limit ? limit : d);
}

/** Both channels of a sample pair; `left` and `right` come in as the inputs and go out emphasised.
    The differences compile to branch-free minimum and maximum instructions (a NaN passes through,
    as the comparisons let it); the two sines are computed together. */
inline void EmphasisePair(float& left, float previousLeft, float& right, float previousRight)
{
    float a = Difference(left, previousLeft), b = Difference(right, previousRight);
    CorrectlyRoundedSine::Pair(a, b);
    left = a * outputScale;
    right = b * outputScale;
}
} // namespace NoiseEmphasis
