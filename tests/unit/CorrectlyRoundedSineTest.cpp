// The noise emphasis's sine: the correctly rounded value, checked here on a
// sample of arguments (every argument: `make verify-sine`).
#include "dsp/CorrectlyRoundedSine.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
using CorrectlyRoundedSine::Sine;

std::uint32_t Bits(float x)
{
    std::uint32_t b;
    std::memcpy(&b, &x, sizeof(b));
    return b;
}

// The float nearest the long double sine; false where the long double cannot tell.
bool Reference(float x, float& nearest)
{
    const long double exact = sinl((long double) x);
    const long double slack = std::fabs(exact) * 0x1p-61L;
    nearest = (float) exact;
    return Bits((float) (exact - slack)) == Bits((float) (exact + slack));
}

// Arguments at which the polynomial's double lies near halfway between two floats.
std::vector<float> ArgumentsForThePrecisePath(int wanted)
{
    std::vector<float> found;
    for (float x = 0.3f; (int) found.size() < wanted && x < 1.5f; x = std::nextafter(x, 2.0f))
    {
        namespace detail = CorrectlyRoundedSine::detail;
        const double y = detail::Left(detail::Approximate(detail::Splat((double) x)));
        const int lanes = detail::NearHalfwayLanes(detail::FromDoubles(y, 0.25));
        EXPECT_EQ(lanes, CorrectlyRoundedSine::detail::NearHalfway(y) ? 1 : 0) << x;
        EXPECT_EQ(detail::NearHalfwayLanes(detail::FromDoubles(0.25, y)), lanes * 2) << x << ", right lane";
        if (lanes != 0)
            found.push_back(x);
    }
    return found;
}
} // namespace

TEST(CorrectlyRoundedSine, NearestFloatToTheTrueSineOnASampleOfArguments)
{
    std::vector<float> arguments = {0.0f,       -0.0f,   1.0e-45f,        -1.0e-45f,  1.17549435e-38f,
                                    1.0e-20f,   1.0e-8f, 0.000244140625f, 0.5f,       1.0f,
                                    1.5707963f, 1.5708f, -1.5708f,        0.7853982f, -0.1f};
    juce::Random random(11);
    for (int i = 0; i < 200000; ++i)
    {
        // Uniform in the bits, so that small arguments are as well covered as large ones.
        const auto bits = (std::uint32_t) random.nextInt64() % (Bits(CorrectlyRoundedSine::maximumArgument) + 1);
        float x;
        std::memcpy(&x, &bits, sizeof(x));
        arguments.push_back(random.nextBool() ? x : -x);
    }
    const auto precise = ArgumentsForThePrecisePath(4);
    ASSERT_EQ(precise.size(), 4u) << "the search must reach the double-double path";
    arguments.insert(arguments.end(), precise.begin(), precise.end());

    int decided = 0;
    for (const float x : arguments)
    {
        float expected = 0.0f;
        if (!Reference(x, expected))
            continue;
        ++decided;
        ASSERT_EQ(Bits(Sine(x)), Bits(expected)) << "sin(" << x << ")";
        ASSERT_EQ(Bits(CorrectlyRoundedSine::Precise(x)), Bits(expected)) << "precise sin(" << x << ")";
    }
    EXPECT_GT(decided, 200000);
}

TEST(CorrectlyRoundedSine, PairsAreTwoIndependentSines)
{
    juce::Random random(12);
    for (int i = 0; i < 10000; ++i)
    {
        float a = (random.nextFloat() * 2.0f - 1.0f) * 1.5708f, b = (random.nextFloat() * 2.0f - 1.0f) * 1.5708f;
        const float sa = Sine(a), sb = Sine(b);
        CorrectlyRoundedSine::Pair(a, b);
        ASSERT_EQ(Bits(a), Bits(sa));
        ASSERT_EQ(Bits(b), Bits(sb));
    }
}
