#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

/**
    The sine of a float between -maximumArgument and +maximumArgument,
    correctly rounded to float: the float nearest to the true sine, for every
    argument in that range. The result is therefore the same on every
    processor and with every C library, which the C library's sinf does not
    promise (it picks its code per processor when the program loads).

    A degree-17 polynomial in double precision gives the sine to within
    `errorBound` units in the last place of the double. Rounding that double
    to float gives the correctly rounded result unless the double lies within
    that distance of a point halfway between two floats; then, about once in
    65000 arguments, a double-double evaluation decides. An exhaustive check
    of every float in the range (`make verify-sine`) confirms the bound.
*/
namespace CorrectlyRoundedSine
{
/** Largest argument, and the clamp of the noise emphasis: pi / 2 rounded up to five digits. */
constexpr float maximumArgument = 1.5708f;

/** Units in the last place of the double, either side of a halfway point, inside which the polynomial is not trusted.
 */
constexpr std::uint64_t errorBound = 4096;

/** The double-double evaluation: slow, and correctly rounded for every argument in the range. */
float Precise(float x) noexcept;

namespace detail
{
constexpr double InverseFactorial(int n)
{
    double f = 1.0;
    for (int i = 2; i <= n; ++i)
        f *= i;
    return 1.0 / f;
}

// The Taylor series to x^17; its remainder is below 5e-14 of the sine here.
constexpr double c1 = -InverseFactorial(3), c2 = InverseFactorial(5), c3 = -InverseFactorial(7),
                 c4 = InverseFactorial(9), c5 = -InverseFactorial(11), c6 = InverseFactorial(13),
                 c7 = -InverseFactorial(15), c8 = InverseFactorial(17);

// Each constant in both lanes, so the arithmetic can take it straight from memory.
struct alignas(16) Lanes
{
    double value[2];
    __m128d Get() const noexcept { return _mm_load_pd(value); }
};
constexpr Lanes k1{{c1, c1}}, k2{{c2, c2}}, k3{{c3, c3}}, k4{{c4, c4}}, k5{{c5, c5}}, k6{{c6, c6}}, k7{{c7, c7}},
    k8{{c8, c8}}, signBit{{-0.0, -0.0}};

/** sin(x) in double precision for two arguments at once, evaluated in Estrin's order for a short chain. */
inline __m128d Approximate(__m128d x) noexcept
{
    const auto mul = _mm_mul_pd;
    const auto add = _mm_add_pd;
    const __m128d x2 = mul(x, x);
    const __m128d x4 = mul(x2, x2);
    const __m128d x8 = mul(x4, x4);
    const __m128d p01 = add(k1.Get(), mul(x2, k2.Get()));
    const __m128d p23 = add(k3.Get(), mul(x2, k4.Get()));
    const __m128d p45 = add(k5.Get(), mul(x2, k6.Get()));
    const __m128d p67 = add(k7.Get(), mul(x2, k8.Get()));
    const __m128d p = add(add(p01, mul(x4, p23)), mul(x8, add(p45, mul(x4, p67))));
    const __m128d y = add(x, mul(mul(x, x2), p));
    // The sine has the sign of its argument, -0 included.
    return _mm_or_pd(y, _mm_and_pd(x, signBit.Get()));
}

/** Whether a double is too close to a point halfway between two floats for its rounding to be trusted. */
inline bool NearHalfway(double y) noexcept
{
    std::uint64_t bits;
    std::memcpy(&bits, &y, sizeof(bits));
    // The 29 bits a float drops: halfway is 1 followed by 28 zeros.
    constexpr std::uint64_t dropped = (1ull << 29) - 1, halfway = 1ull << 28;
    return (bits & dropped) - (halfway - errorBound) <= 2 * errorBound;
}

/** The same test for both lanes at once: a bit per lane. Everything fits the low 32 bits of a lane. */
inline int NearHalfwayLanes(__m128d y) noexcept
{
    const __m128i dropped = _mm_and_si128(_mm_castpd_si128(y), _mm_set1_epi64x((1ll << 29) - 1));
    const __m128i offset = _mm_sub_epi32(dropped, _mm_set1_epi64x((1ll << 28) - (long long) errorBound));
    // Unsigned offset <= 2 * errorBound, as a signed comparison with the top bit flipped.
    const __m128i flip = _mm_set1_epi32((int) 0x80000000u);
    const __m128i beyond =
        _mm_cmpgt_epi32(_mm_xor_si128(offset, flip), _mm_xor_si128(_mm_set1_epi32((int) (2 * errorBound)), flip));
    return ~_mm_movemask_pd(_mm_castsi128_pd(_mm_shuffle_epi32(beyond, _MM_SHUFFLE(2, 2, 0, 0)))) & 3;
}
} // namespace detail

/** Replaces two arguments by their sines (the two channels of a sample pair). */
inline void Pair(float& a, float& b) noexcept
{
    const float x0 = a, x1 = b;
    const __m128d y = detail::Approximate(_mm_cvtps_pd(_mm_set_ps(0.0f, 0.0f, x1, x0)));
    const __m128 rounded = _mm_cvtpd_ps(y);
    a = _mm_cvtss_f32(rounded);
    b = _mm_cvtss_f32(_mm_shuffle_ps(rounded, rounded, 1));
    if (const int near = detail::NearHalfwayLanes(y); near != 0)
    {
        if ((near & 1) != 0)
            a = Precise(x0);
        if ((near & 2) != 0)
            b = Precise(x1);
    }
}

/** The sine of one argument. */
inline float Sine(float x) noexcept
{
    float unused = 0.0f;
    Pair(x, unused);
    return x;
}
} // namespace CorrectlyRoundedSine
