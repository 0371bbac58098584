#pragma once

// The inner loop of a half-band upsampling stage, in a scalar form and in SIMD
// forms that compute several outputs at once. Every form performs, for every
// output, the same float operations in the same order (each lane is one
// output), so all give the same bits; they differ only in speed.
namespace HalfBandKernels
{
/**
    Even and odd outputs of `n` inputs of one stage. `line` holds window - 1
    history samples followed by the n new ones, all doubled. Output 2i is the
    sum, from 0.0f, of (line[i + k] + line[i + window - 1 - k]) * coefficients[k]
    for k = 0 .. taps - 1; output 2i + 1 is line[i + taps] * centre.
*/
using Kernel = void (*)(const float* line, int n, int window, const float* coefficients, int taps, float centre,
                        float* out);

enum class Path
{
    scalar,
    sse2, // x86-64
    avx2, // x86-64 processors that have it
    neon  // aarch64
};

void Scalar(const float* line, int n, int window, const float* coefficients, int taps, float centre, float* out);
#if defined(__SSE2__)
void Sse2(const float* line, int n, int window, const float* coefficients, int taps, float centre, float* out);
void Avx2(const float* line, int n, int window, const float* coefficients, int taps, float centre, float* out);
#endif
#if defined(__aarch64__)
void Neon(const float* line, int n, int window, const float* coefficients, int taps, float centre, float* out);
#endif

/** Whether this machine can run a path. */
bool Supported(Path path);

/** The fastest path this machine runs. */
Path Fastest();

Kernel For(Path path);

const char* Name(Path path);
} // namespace HalfBandKernels
