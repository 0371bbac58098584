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
    The same float operations as Difference, two lanes at once, without branches: the limits are
    applied as min(limit, d) then max(-limit, d), which pass a NaN through as the comparisons do. */
inline void EmphasisePair(float& left, float previousLeft, float& right, float previousRight)
{
    const __m128 in = _mm_set_ps(0.0f, 0.0f, right, left);
    const __m128 previous = _mm_set_ps(0.0f, 0.0f, previousRight, previousLeft);
    __m128 d = _mm_mul_ps(_mm_sub_ps(in, previous), _mm_set1_ps(gain));
    d = _mm_max_ps(_mm_set1_ps(-limit), _mm_min_ps(_mm_set1_ps(limit), d));
    float a = _mm_cvtss_f32(d), b = _mm_cvtss_f32(_mm_shuffle_ps(d, d, 1));
    CorrectlyRoundedSine::Pair(a, b);
    left = a * outputScale;
    right = b * outputScale;
}

/** One channel. */
inline float Emphasise(float input, float previous)
{
    return CorrectlyRoundedSine::Sine(Difference(input, previous)) * outputScale;
}
} // namespace NoiseEmphasis
