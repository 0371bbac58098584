#include "CorrectlyRoundedSine.h"

#include <cmath>
#include <functional>

namespace
{
// Double-double arithmetic: a value as the unevaluated sum of two doubles,
// about 106 bits. Every step is exact IEEE arithmetic (no fused operations),
// so the result is the same everywhere.
struct DoubleDouble
{
    double hi = 0.0, lo = 0.0;
};

// Exact comparison, on purpose: this is exact arithmetic.
bool Same(double a, double b) noexcept { return std::equal_to<double>()(a, b); }

DoubleDouble QuickTwoSum(double a, double b) noexcept
{
    const double s = a + b;
    return {s, b - (s - a)};
}

DoubleDouble TwoSum(double a, double b) noexcept
{
    const double s = a + b;
    const double v = s - a;
    return {s, (a - (s - v)) + (b - v)};
}

// Veltkamp's split into two halves of 26 bits, for Dekker's exact product.
void Split(double a, double& high, double& low) noexcept
{
    const double t = 134217729.0 * a; // 2^27 + 1
    high = t - (t - a);
    low = a - high;
}

DoubleDouble TwoProduct(double a, double b) noexcept
{
    const double p = a * b;
    double ah, al, bh, bl;
    Split(a, ah, al);
    Split(b, bh, bl);
    return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

DoubleDouble Add(DoubleDouble x, DoubleDouble y) noexcept
{
    DoubleDouble s = TwoSum(x.hi, y.hi);
    const DoubleDouble t = TwoSum(x.lo, y.lo);
    s.lo += t.hi;
    s = QuickTwoSum(s.hi, s.lo);
    s.lo += t.lo;
    return QuickTwoSum(s.hi, s.lo);
}

DoubleDouble Multiply(DoubleDouble x, DoubleDouble y) noexcept
{
    DoubleDouble p = TwoProduct(x.hi, y.hi);
    p.lo += x.hi * y.lo + x.lo * y.hi;
    return QuickTwoSum(p.hi, p.lo);
}

DoubleDouble Divide(DoubleDouble x, double d) noexcept
{
    const double q = x.hi / d;
    const DoubleDouble p = TwoProduct(q, d);
    const double r = ((x.hi - p.hi) - p.lo + x.lo) / d;
    return QuickTwoSum(q, r);
}
} // namespace

float CorrectlyRoundedSine::Precise(float x) noexcept
{
    if (Same(x, 0.0))
        return x; // keeps the sign of zero
    // The Taylor series to x^29: its remainder is below 2^-90 of the sine here.
    const DoubleDouble square = TwoProduct((double) x, (double) x);
    DoubleDouble term{(double) x, 0.0};
    DoubleDouble sum = term;
    for (int k = 1; k <= 14; ++k)
    {
        term = Divide(Multiply(term, square), (double) ((2 * k) * (2 * k + 1)));
        term = {-term.hi, -term.lo};
        sum = Add(sum, term);
    }

    // Round hi + lo to float: only when hi itself lies exactly halfway between
    // two floats can lo decide, and then it does (the true sine is never a tie).
    const float nearest = (float) sum.hi;
    if (Same(sum.lo, 0.0) || Same(nearest, sum.hi))
        return nearest;
    const float other = std::nextafter(nearest, sum.lo > 0.0 ? 2.0f : -2.0f);
    const double between = ((double) nearest + (double) other) * 0.5;
    if (!Same(between, sum.hi))
        return nearest;
    return (sum.lo > 0.0) == (other > nearest) ? other : nearest;
}
