// The aarch64 form: four outputs per lane group, with separate multiplies and
// adds (never vfmaq, whose single rounding would change the result), in the
// same order as the scalar form.
#include "HalfBandKernels.h"

#if defined(__aarch64__)
#include <arm_neon.h>

namespace HalfBandKernels
{
namespace
{
inline float32x4_t EvenSum(const float* x, int last, const float* coefficients, int taps)
{
    float32x4_t sum = vdupq_n_f32(0.0f);
    for (int k = 0; k < taps; ++k)
        sum = vaddq_f32(sum,
                        vmulq_f32(vaddq_f32(vld1q_f32(x + k), vld1q_f32(x + last - k)), vdupq_n_f32(coefficients[k])));
    return sum;
}

// e0 o0 e1 o1 e2 o2 e3 o3.
inline void StoreInterleaved(float* out, float32x4_t even, float32x4_t odd)
{
    vst2q_f32(out, (float32x4x2_t{{even, odd}}));
}
} // namespace

void Neon(const float* line, int n, int window, const float* coefficients, int taps, float centre, float* out)
{
    const int last = window - 1;
    const float32x4_t middle = vdupq_n_f32(centre);
    int i = 0;
    // Sixteen outputs at a time in four independent sums, so the additions overlap.
    for (; i + 16 <= n; i += 16)
    {
        const float* x = line + i;
        float32x4_t s0 = vdupq_n_f32(0.0f), s1 = s0, s2 = s0, s3 = s0;
        for (int k = 0; k < taps; ++k)
        {
            const float32x4_t c = vdupq_n_f32(coefficients[k]);
            const float* a = x + k;
            const float* b = x + last - k;
            s0 = vaddq_f32(s0, vmulq_f32(vaddq_f32(vld1q_f32(a), vld1q_f32(b)), c));
            s1 = vaddq_f32(s1, vmulq_f32(vaddq_f32(vld1q_f32(a + 4), vld1q_f32(b + 4)), c));
            s2 = vaddq_f32(s2, vmulq_f32(vaddq_f32(vld1q_f32(a + 8), vld1q_f32(b + 8)), c));
            s3 = vaddq_f32(s3, vmulq_f32(vaddq_f32(vld1q_f32(a + 12), vld1q_f32(b + 12)), c));
        }
        float* o = out + 2 * i;
        StoreInterleaved(o, s0, vmulq_f32(vld1q_f32(x + taps), middle));
        StoreInterleaved(o + 8, s1, vmulq_f32(vld1q_f32(x + taps + 4), middle));
        StoreInterleaved(o + 16, s2, vmulq_f32(vld1q_f32(x + taps + 8), middle));
        StoreInterleaved(o + 24, s3, vmulq_f32(vld1q_f32(x + taps + 12), middle));
    }
    for (; i + 4 <= n; i += 4)
        StoreInterleaved(out + 2 * i, EvenSum(line + i, last, coefficients, taps),
                         vmulq_f32(vld1q_f32(line + i + taps), middle));
    if (i < n)
        Scalar(line + i, n - i, window, coefficients, taps, centre, out + 2 * i);
}
} // namespace HalfBandKernels
#endif
