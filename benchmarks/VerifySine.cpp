// make verify-sine: the noise emphasis's sine against the true sine for every
// float argument it can get (0 to 1.5708, both signs), in both lanes of the
// pair it computes (the left and the right channel): it must be the correctly
// rounded value for each. The reference is the x87 long double sine
// (64-bit significand) rounded to float; where that is too close to halfway
// between two floats to decide, the double-double evaluation decides. Also
// reports how far the double polynomial ever strays (against the bound the
// fast path relies on) and how the result compares with the C library's sinf.
#include "dsp/CorrectlyRoundedSine.h"

#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
std::uint32_t Bits(float x)
{
    std::uint32_t b;
    std::memcpy(&b, &x, sizeof(b));
    return b;
}

float FromBits(std::uint32_t b)
{
    float x;
    std::memcpy(&x, &b, sizeof(x));
    return x;
}

// Distance of two floats of the same sign in units in the last place.
std::int64_t UlpDistance(float a, float b) { return std::llabs((std::int64_t) Bits(a) - (std::int64_t) Bits(b)); }

struct Tally
{
    std::uint64_t checked = 0, wrong = 0, undecidedByLongDouble = 0, precisePath = 0;
    std::uint64_t differFromSinf = 0;
    std::int64_t worstSinfUlps = 0;
    double worstPolynomialUlps = 0.0; // of the double, against the long double sine
    float firstWrong = 0.0f;
};

void Check(std::uint32_t from, std::uint32_t to, Tally& tally)
{
    for (std::uint32_t bits = from; bits < to; ++bits)
    {
        // Each argument once in each lane: +x left and -x right, then the other way round.
        const float positive = FromBits(bits);
        float left = positive, right = -positive;
        CorrectlyRoundedSine::Pair(left, right);
        float swappedLeft = -positive, swappedRight = positive;
        CorrectlyRoundedSine::Pair(swappedLeft, swappedRight);
        const struct
        {
            float x, inLeft, inRight;
        } signs[] = {{positive, left, swappedRight}, {-positive, swappedLeft, right}};
        for (const auto& sign : signs)
        {
            const float x = sign.x;
            const long double exact = sinl((long double) x);

            // The float nearest the long double, unless the long double is too close to halfway to tell.
            const long double slack = std::fabs(exact) * 0x1p-61L;
            const float below = (float) (exact - slack), above = (float) (exact + slack);
            float expected = (float) exact;
            if (Bits(below) != Bits(above))
            {
                ++tally.undecidedByLongDouble;
                expected = CorrectlyRoundedSine::Precise(x);
            }
            for (const float ours : {sign.inLeft, sign.inRight})
            {
                ++tally.checked;
                if (Bits(ours) != Bits(expected))
                {
                    if (tally.wrong++ == 0)
                        tally.firstWrong = x;
                }
            }

            namespace detail = CorrectlyRoundedSine::detail;
            const double y = detail::Left(detail::Approximate(detail::Splat((double) x)));
            if (CorrectlyRoundedSine::detail::NearHalfway(y))
                ++tally.precisePath;
            if (std::fabs(exact) > 0.0L)
            {
                int exponent = 0;
                std::frexp((double) exact, &exponent);
                const double ulp = std::ldexp(1.0, exponent - 53);
                tally.worstPolynomialUlps =
                    std::max(tally.worstPolynomialUlps, (double) std::fabs((long double) y - exact) / ulp);
            }

            const float library = std::sin(x);
            if (Bits(library) != Bits(sign.inLeft))
            {
                ++tally.differFromSinf;
                tally.worstSinfUlps = std::max(tally.worstSinfUlps, UlpDistance(library, sign.inLeft));
            }
        }
    }
}
} // namespace

int main()
{
    const std::uint32_t end = Bits(CorrectlyRoundedSine::maximumArgument) + 1;
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::vector<Tally> tallies(threads);
    std::vector<std::thread> workers;
    std::printf("Checking the sine of every float from 0 to %.4f, both signs (%" PRIu32
                " arguments each), in both lanes, on %u threads\n",
                (double) CorrectlyRoundedSine::maximumArgument, end, threads);
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back(
            [&, t]
            {
                const std::uint32_t from = (std::uint32_t)((std::uint64_t) end * t / threads);
                const std::uint32_t to = (std::uint32_t)((std::uint64_t) end * (t + 1) / threads);
                Check(from, to, tallies[t]);
            });
    for (auto& worker : workers)
        worker.join();

    Tally all;
    for (const auto& t : tallies)
    {
        all.checked += t.checked;
        if (t.wrong > 0 && all.wrong == 0)
            all.firstWrong = t.firstWrong;
        all.wrong += t.wrong;
        all.undecidedByLongDouble += t.undecidedByLongDouble;
        all.precisePath += t.precisePath;
        all.differFromSinf += t.differFromSinf;
        all.worstSinfUlps = std::max(all.worstSinfUlps, t.worstSinfUlps);
        all.worstPolynomialUlps = std::max(all.worstPolynomialUlps, t.worstPolynomialUlps);
    }
    std::printf("lane results checked:                   %" PRIu64 " (every argument in each lane)\n", all.checked);
    std::printf("not the correctly rounded sine:         %" PRIu64 "\n", all.wrong);
    std::printf("decided by double-double (long double too close to halfway): %" PRIu64 "\n",
                all.undecidedByLongDouble);
    std::printf("taken to the double-double path:        %" PRIu64 "\n", all.precisePath);
    std::printf("worst error of the double polynomial:   %.1f units in the last place (bound %" PRIu64 ")\n",
                all.worstPolynomialUlps, CorrectlyRoundedSine::errorBound);
    std::printf("different from this C library's sinf:  %" PRIu64 " arguments, by at most %" PRId64
                " unit(s) in the last place\n",
                all.differFromSinf, all.worstSinfUlps);
    if (all.wrong > 0)
        std::printf("first wrong argument: %a\n", (double) all.firstWrong);
    const bool ok = all.wrong == 0 && all.worstPolynomialUlps < (double) CorrectlyRoundedSine::errorBound / 2;
    std::printf("%s\n", ok ? "verified" : "FAILED");
    return ok ? 0 : 1;
}
