#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif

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

// The 29 bits a float drops from a double: halfway between two floats is 1 followed by 28 zeros.
constexpr std::uint64_t droppedBits = (1ull << 29) - 1, halfway = 1ull << 28;

// Two doubles side by side (the two channels of a sample pair), with the few operations the sine
// needs, in SSE2, NEON or plain C++: each is the IEEE operation on each lane (never a fused
// multiply-add), so all three give the same bits.
#if defined(__SSE2__)
using Lanes = __m128d;
inline Lanes Splat(double x) noexcept { return _mm_set1_pd(x); }
inline Lanes FromFloats(float left, float right) noexcept { return _mm_cvtps_pd(_mm_set_ps(0.0f, 0.0f, right, left)); }
inline void ToFloats(Lanes y, float& left, float& right) noexcept
{
    const __m128 rounded = _mm_cvtpd_ps(y);
    left = _mm_cvtss_f32(rounded);
    right = _mm_cvtss_f32(_mm_shuffle_ps(rounded, rounded, 1));
}
inline double Left(Lanes y) noexcept { return _mm_cvtsd_f64(y); }
inline Lanes FromDoubles(double left, double right) noexcept { return _mm_set_pd(right, left); }
inline Lanes Multiply(Lanes a, Lanes b) noexcept { return _mm_mul_pd(a, b); }
inline Lanes Add(Lanes a, Lanes b) noexcept { return _mm_add_pd(a, b); }
/** `y` with the sign bit of `x` added. */
inline Lanes WithSignOf(Lanes y, Lanes x) noexcept { return _mm_or_pd(y, _mm_and_pd(x, _mm_set1_pd(-0.0))); }
/** Whether each lane is too close to halfway between two floats to round it: a bit per lane.
    Everything fits the low 32 bits of a lane. */
inline int NearHalfwayLanes(Lanes y) noexcept
{
    const __m128i dropped = _mm_and_si128(_mm_castpd_si128(y), _mm_set1_epi64x((long long) droppedBits));
    const __m128i offset = _mm_sub_epi32(dropped, _mm_set1_epi64x((long long) (halfway - errorBound)));
    // Unsigned offset <= 2 * errorBound, as a signed comparison with the top bit flipped.
    const __m128i flip = _mm_set1_epi32((int) 0x80000000u);
    const __m128i beyond =
        _mm_cmpgt_epi32(_mm_xor_si128(offset, flip), _mm_xor_si128(_mm_set1_epi32((int) (2 * errorBound)), flip));
    return ~_mm_movemask_pd(_mm_castsi128_pd(_mm_shuffle_epi32(beyond, _MM_SHUFFLE(2, 2, 0, 0)))) & 3;
}
#elif defined(__aarch64__)
using Lanes = float64x2_t;
inline Lanes Splat(double x) noexcept { return vdupq_n_f64(x); }
inline Lanes FromFloats(float left, float right) noexcept
{
    const float pair[2] = {left, right};
    return vcvt_f64_f32(vld1_f32(pair));
}
inline void ToFloats(Lanes y, float& left, float& right) noexcept
{
    const float32x2_t rounded = vcvt_f32_f64(y);
    left = vget_lane_f32(rounded, 0);
    right = vget_lane_f32(rounded, 1);
}
inline double Left(Lanes y) noexcept { return vgetq_lane_f64(y, 0); }
inline Lanes FromDoubles(double left, double right) noexcept
{
    const double pair[2] = {left, right};
    return vld1q_f64(pair);
}
inline Lanes Multiply(Lanes a, Lanes b) noexcept { return vmulq_f64(a, b); }
inline Lanes Add(Lanes a, Lanes b) noexcept { return vaddq_f64(a, b); }
inline Lanes WithSignOf(Lanes y, Lanes x) noexcept
{
    const uint64x2_t sign = vandq_u64(vreinterpretq_u64_f64(x), vdupq_n_u64(1ull << 63));
    return vreinterpretq_f64_u64(vorrq_u64(vreinterpretq_u64_f64(y), sign));
}
inline int NearHalfwayLanes(Lanes y) noexcept
{
    const uint64x2_t dropped = vandq_u64(vreinterpretq_u64_f64(y), vdupq_n_u64(droppedBits));
    const uint64x2_t offset = vsubq_u64(dropped, vdupq_n_u64(halfway - errorBound));
    const uint64x2_t near = vcleq_u64(offset, vdupq_n_u64(2 * errorBound));
    return (int) ((vgetq_lane_u64(near, 0) & 1u) | (vgetq_lane_u64(near, 1) & 2u));
}
#else
struct Lanes
{
    double left, right;
};
inline Lanes Splat(double x) noexcept { return {x, x}; }
inline Lanes FromFloats(float left, float right) noexcept { return {(double) left, (double) right}; }
inline void ToFloats(Lanes y, float& left, float& right) noexcept
{
    left = (float) y.left;
    right = (float) y.right;
}
inline double Left(Lanes y) noexcept { return y.left; }
inline Lanes FromDoubles(double left, double right) noexcept { return {left, right}; }
inline Lanes Multiply(Lanes a, Lanes b) noexcept { return {a.left * b.left, a.right * b.right}; }
inline Lanes Add(Lanes a, Lanes b) noexcept { return {a.left + b.left, a.right + b.right}; }
inline double WithSignOf(double y, double x) noexcept
{
    std::uint64_t a, b;
    std::memcpy(&a, &y, sizeof(a));
    std::memcpy(&b, &x, sizeof(b));
    a |= b & (1ull << 63);
    std::memcpy(&y, &a, sizeof(y));
    return y;
}
inline Lanes WithSignOf(Lanes y, Lanes x) noexcept
{
    return {WithSignOf(y.left, x.left), WithSignOf(y.right, x.right)};
}
inline int NearHalfwayOne(double y) noexcept
{
    std::uint64_t bits;
    std::memcpy(&bits, &y, sizeof(bits));
    return (bits & droppedBits) - (halfway - errorBound) <= 2 * errorBound ? 1 : 0;
}
inline int NearHalfwayLanes(Lanes y) noexcept { return NearHalfwayOne(y.left) | (NearHalfwayOne(y.right) << 1); }
#endif

/** sin(x) in double precision for two arguments at once, evaluated in Estrin's order for a short chain. */
inline Lanes Approximate(Lanes x) noexcept
{
    const Lanes x2 = Multiply(x, x);
    const Lanes x4 = Multiply(x2, x2);
    const Lanes x8 = Multiply(x4, x4);
    const Lanes p01 = Add(Splat(c1), Multiply(x2, Splat(c2)));
    const Lanes p23 = Add(Splat(c3), Multiply(x2, Splat(c4)));
    const Lanes p45 = Add(Splat(c5), Multiply(x2, Splat(c6)));
    const Lanes p67 = Add(Splat(c7), Multiply(x2, Splat(c8)));
    const Lanes p = Add(Add(p01, Multiply(x4, p23)), Multiply(x8, Add(p45, Multiply(x4, p67))));
    const Lanes y = Add(x, Multiply(Multiply(x, x2), p));
    // The sine has the sign of its argument, -0 included.
    return WithSignOf(y, x);
}

/** Whether a double is too close to a point halfway between two floats for its rounding to be trusted. */
inline bool NearHalfway(double y) noexcept
{
    std::uint64_t bits;
    std::memcpy(&bits, &y, sizeof(bits));
    return (bits & droppedBits) - (halfway - errorBound) <= 2 * errorBound;
}
} // namespace detail

/** Replaces two arguments by their sines (the two channels of a sample pair). */
inline void Pair(float& a, float& b) noexcept
{
    const float x0 = a, x1 = b;
    const detail::Lanes y = detail::Approximate(detail::FromFloats(x0, x1));
    detail::ToFloats(y, a, b);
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
