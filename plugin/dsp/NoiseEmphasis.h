#pragma once

#include <cmath>

// "Noise & Clicks": a bounded, amplified first difference. Smooth content falls
// almost silent, sample-to-sample jumps come out at up to +/-0.5.
namespace NoiseEmphasis
{
inline float Emphasise(float input, float previous)
{
    float d = (input - previous) * 25.0f;
    d = d < -1.5708f ? -1.5708f : (d > 1.5708f ? 1.5708f : d);
    return std::sin(d) * 0.5f;
}
} // namespace NoiseEmphasis
