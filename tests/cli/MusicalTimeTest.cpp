// The one set of rules for tempo and time signature that every command line and the station's fields share.
#include "MusicalTime.h"

#include <gtest/gtest.h>

// Refusals are written as 0, which lies outside the accepted range of 1 to 999. Signs, exponents
// and decimal commas are refused, and a point needs digits on both sides: "1." and ".5" both fail.
TEST(MusicalTime, OneRuleSetForTempoAndTimeSignature)
{
    struct Tempo
    {
        const char* text;
        double value; // 0: refused
    };
    const Tempo tempos[] = {{"128", 128.0}, {"92.5", 92.5}, {" 60 ", 60.0}, {"1", 1.0},     {"999", 999.0},
                            {"0.5", 0.0},   {"0", 0.0},     {"1000", 0.0},  {"-120", 0.0},  {"+120", 0.0},
                            {"1e2", 0.0},   {"12a", 0.0},   {"", 0.0},      {"1.", 0.0},    {".5", 0.0},
                            {"1.2.3", 0.0}, {"nan", 0.0},   {"inf", 0.0},   {"120,5", 0.0}, {"99999999999", 0.0}};
    for (const auto& t : tempos)
        EXPECT_EQ(MusicalTime::ParseTempo(t.text).value_or(0.0), t.value) << t.text;

    struct Signature
    {
        const char* text;
        int numerator, denominator; // 0: refused
    };
    // Spaces around either number are allowed. 64 is accepted on both sides, while 99 above and 5
    // or 128 below are refused.
    const Signature signatures[] = {
        {"3/4", 3, 4},  {"6/8", 6, 8},  {" 7 / 16 ", 7, 16}, {"64/64", 64, 64}, {"1/1", 1, 1},         {"3/4/5", 0, 0},
        {"99/4", 0, 0}, {"3/5", 0, 0},  {"0/4", 0, 0},       {"4/0", 0, 0},     {"4/128", 0, 0},       {"34", 0, 0},
        {"-3/4", 0, 0}, {"3/-4", 0, 0}, {"/4", 0, 0},        {"4/", 0, 0},      {"9999999999/4", 0, 0}};
    for (const auto& t : signatures)
    {
        const auto parsed = MusicalTime::ParseTimeSignature(t.text);
        // Refused rows have 0 in both fields, so the numerator alone tells which outcome is
        // expected.
        EXPECT_EQ(parsed.has_value(), t.numerator != 0) << t.text;
        if (parsed)
        {
            EXPECT_EQ(*parsed, (MusicalTime::TimeSignature{t.numerator, t.denominator})) << t.text;
            EXPECT_EQ(MusicalTime::ParseTimeSignature(MusicalTime::FormatTimeSignature(*parsed)), parsed);
        }
    }
    // Formatting must lose nothing: 133.33 has to come back as the very same double, since the
    // comparison is exact.
    for (const double bpm : {1.0, 92.5, 120.0, 133.33, 999.0})
        EXPECT_EQ(MusicalTime::ParseTempo(MusicalTime::FormatTempo(bpm)), bpm);
}
