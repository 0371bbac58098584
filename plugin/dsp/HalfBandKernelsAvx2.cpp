// Compiled with -mavx2 (and never with fused multiply-adds, which would change
// the result); called only where the processor has AVX2.
#include "HalfBandKernels.h"

#if defined(__SSE2__)
#include <immintrin.h>

namespace HalfBandKernels
{
namespace
{
inline void StoreInterleaved(float* out, __m256 even, __m256 odd)
{
    const __m256 low = _mm256_unpacklo_ps(even, odd);  // e0 o0 e1 o1 | e4 o4 e5 o5
    const __m256 high = _mm256_unpackhi_ps(even, odd); // e2 o2 e3 o3 | e6 o6 e7 o7
    _mm256_storeu_ps(out, _mm256_permute2f128_ps(low, high, 0x20));
    _mm256_storeu_ps(out + 8, _mm256_permute2f128_ps(low, high, 0x31));
}
} // namespace

void Avx2(const float* line, int n, int window, const float* coefficients, int taps, float centre, float* out)
{
    const int last = window - 1;
    const __m256 middle = _mm256_set1_ps(centre);
    int i = 0;
    // Thirty-two outputs at a time in four independent sums, so the additions overlap.
    for (; i + 32 <= n; i += 32)
    {
        const float* x = line + i;
        __m256 s0 = _mm256_setzero_ps(), s1 = _mm256_setzero_ps(), s2 = _mm256_setzero_ps(), s3 = _mm256_setzero_ps();
        for (int k = 0; k < taps; ++k)
        {
            const __m256 c = _mm256_set1_ps(coefficients[k]);
            const float* a = x + k;
            const float* b = x + last - k;
            s0 = _mm256_add_ps(s0, _mm256_mul_ps(_mm256_add_ps(_mm256_loadu_ps(a), _mm256_loadu_ps(b)), c));
            s1 = _mm256_add_ps(s1, _mm256_mul_ps(_mm256_add_ps(_mm256_loadu_ps(a + 8), _mm256_loadu_ps(b + 8)), c));
            s2 = _mm256_add_ps(s2, _mm256_mul_ps(_mm256_add_ps(_mm256_loadu_ps(a + 16), _mm256_loadu_ps(b + 16)), c));
            s3 = _mm256_add_ps(s3, _mm256_mul_ps(_mm256_add_ps(_mm256_loadu_ps(a + 24), _mm256_loadu_ps(b + 24)), c));
        }
        float* o = out + 2 * i;
        StoreInterleaved(o, s0, _mm256_mul_ps(_mm256_loadu_ps(x + taps), middle));
        StoreInterleaved(o + 16, s1, _mm256_mul_ps(_mm256_loadu_ps(x + taps + 8), middle));
        StoreInterleaved(o + 32, s2, _mm256_mul_ps(_mm256_loadu_ps(x + taps + 16), middle));
        StoreInterleaved(o + 48, s3, _mm256_mul_ps(_mm256_loadu_ps(x + taps + 24), middle));
    }
    for (; i + 8 <= n; i += 8)
    {
        const float* x = line + i;
        __m256 sum = _mm256_setzero_ps();
        for (int k = 0; k < taps; ++k)
            sum = _mm256_add_ps(sum, _mm256_mul_ps(_mm256_add_ps(_mm256_loadu_ps(x + k), _mm256_loadu_ps(x + last - k)),
                                                   _mm256_set1_ps(coefficients[k])));
        StoreInterleaved(out + 2 * i, sum, _mm256_mul_ps(_mm256_loadu_ps(x + taps), middle));
    }
    _mm256_zeroupper();
    if (i < n)
        Sse2(line + i, n - i, window, coefficients, taps, centre, out + 2 * i);
}
} // namespace HalfBandKernels
#endif
