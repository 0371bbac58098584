/*
 * Computes two outputs for each input of a half-band stage, and chooses which form of that loop
 * runs. Scalar sets the order of operations; Sse2 keeps it within each lane, works through blocks
 * of sixteen, then four, and leaves the remaining inputs to Scalar. For turns a Path into a
 * function, using Supported to check it and Fastest to replace one this machine cannot run.
 */
#include "HalfBandKernels.h"

#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace HalfBandKernels
{
void Scalar(const float* line, int n, int window, const float* coefficients, int taps, float centre, float* out)
{
    const int last = window - 1;
    for (int i = 0; i < n; ++i)
    {
        const float* x = line + i;
        float sum = 0.0f;
        // Pairs samples from the outside in: with window 8 and taps 4, k = 0 adds x[0] and x[7],
        // and k = 3 adds x[3] and x[4].
        for (int k = 0; k < taps; ++k)
            sum += (x[k] + x[last - k]) * coefficients[k];
        out[2 * i] = sum;
        out[2 * i + 1] = x[taps] * centre;
    }
}

#if defined(__SSE2__)
namespace
{
// Four outputs from `x`: the even ones summed lane by lane, then interleaved with the odd ones.
inline __m128 EvenSum(const float* x, int last, const float* coefficients, int taps)
{
    // Starts from zero as Scalar does; starting from the first product could leave -0 where Scalar
    // gives +0.
    __m128 sum = _mm_setzero_ps();
    for (int k = 0; k < taps; ++k)
        sum = _mm_add_ps(
            sum, _mm_mul_ps(_mm_add_ps(_mm_loadu_ps(x + k), _mm_loadu_ps(x + last - k)), _mm_set1_ps(coefficients[k])));
    return sum;
}

inline void StoreInterleaved(float* out, __m128 even, __m128 odd)
{
    // The low halves give e0 o0 e1 o1, the high halves e2 o2 e3 o3.
    _mm_storeu_ps(out, _mm_unpacklo_ps(even, odd));
    _mm_storeu_ps(out + 4, _mm_unpackhi_ps(even, odd));
}
} // namespace

void Sse2(const float* line, int n, int window, const float* coefficients, int taps, float centre, float* out)
{
    const int last = window - 1;
    const __m128 middle = _mm_set1_ps(centre);
    int i = 0;
    // Sixteen outputs at a time in four independent sums, so the additions overlap.
    for (; i + 16 <= n; i += 16)
    {
        const float* x = line + i;
        __m128 s0 = _mm_setzero_ps(), s1 = _mm_setzero_ps(), s2 = _mm_setzero_ps(), s3 = _mm_setzero_ps();
        for (int k = 0; k < taps; ++k)
        {
            const __m128 c = _mm_set1_ps(coefficients[k]);
            const float* a = x + k;
            // Read forwards, not reversed: lane j belongs to input i + j, whose mirrored sample
            // also lies j places further on.
            const float* b = x + last - k;
            s0 = _mm_add_ps(s0, _mm_mul_ps(_mm_add_ps(_mm_loadu_ps(a), _mm_loadu_ps(b)), c));
            s1 = _mm_add_ps(s1, _mm_mul_ps(_mm_add_ps(_mm_loadu_ps(a + 4), _mm_loadu_ps(b + 4)), c));
            s2 = _mm_add_ps(s2, _mm_mul_ps(_mm_add_ps(_mm_loadu_ps(a + 8), _mm_loadu_ps(b + 8)), c));
            s3 = _mm_add_ps(s3, _mm_mul_ps(_mm_add_ps(_mm_loadu_ps(a + 12), _mm_loadu_ps(b + 12)), c));
        }
        float* o = out + 2 * i;
        StoreInterleaved(o, s0, _mm_mul_ps(_mm_loadu_ps(x + taps), middle));
        StoreInterleaved(o + 8, s1, _mm_mul_ps(_mm_loadu_ps(x + taps + 4), middle));
        StoreInterleaved(o + 16, s2, _mm_mul_ps(_mm_loadu_ps(x + taps + 8), middle));
        StoreInterleaved(o + 24, s3, _mm_mul_ps(_mm_loadu_ps(x + taps + 12), middle));
    }
    // With n = 23, the loop above handles inputs 0 to 15, this one 16 to 19, and Scalar the last
    // three.
    for (; i + 4 <= n; i += 4)
        StoreInterleaved(out + 2 * i, EvenSum(line + i, last, coefficients, taps),
                         _mm_mul_ps(_mm_loadu_ps(line + i + taps), middle));
    // The output offset is twice the input offset, since each input yields two floats.
    if (i < n)
        Scalar(line + i, n - i, window, coefficients, taps, centre, out + 2 * i);
}

#endif

bool Supported(Path path)
{
    switch (path)
    {
    case Path::scalar:
        return true;
#if defined(__SSE2__)
    case Path::sse2:
        return true; // part of every x86-64 processor
    case Path::avx2:
        return __builtin_cpu_supports("avx2");
#else
    case Path::sse2:
    case Path::avx2:
        return false;
#endif
    case Path::neon:
#if defined(__aarch64__)
        return true; // part of every aarch64 processor
#else
        return false;
#endif
    }
    return false;
}

Path Fastest()
{
    // Order matters: a machine with AVX2 supports sse2 too, so avx2 must be tested first.
    for (const Path path : {Path::avx2, Path::sse2, Path::neon})
        if (Supported(path))
            return path;
    return Path::scalar;
}

Kernel For(Path path)
{
    // From here on path is one this machine supports, so the tests below only map it to its
    // function.
    if (!Supported(path))
        path = Fastest();
#if defined(__SSE2__)
    if (path == Path::avx2)
        return Avx2;
    if (path == Path::sse2)
        return Sse2;
#endif
#if defined(__aarch64__)
    if (path == Path::neon)
        return Neon;
#endif
    return Scalar;
}

const char* Name(Path path)
{
    switch (path)
    {
    case Path::scalar:
        return "scalar";
    case Path::sse2:
        return "SSE2";
    case Path::avx2:
        return "AVX2";
    case Path::neon:
        return "NEON";
    }
    return "?";
}
} // namespace HalfBandKernels
