// Numbers as the programs write and read them: decimals without trailing zeros, the clock, and a reader that
// takes a whole number or nothing.
#include "NumberText.h"

#include <gtest/gtest.h>

TEST(NumberText, WrittenWithoutTrailingZerosAndReadWholeOrNotAtAll)
{
    const struct
    {
        double value;
        int places;
        // Keeps one decimal on a whole number: 128 with 4 places gives "128.0" when set, while 128
        // with 2 places gives "128" when not.
        bool keep;
        const char* text;
    } written[] = {{128.0, 2, false, "128"}, {92.5, 2, false, "92.5"},  {0.05, 2, false, "0.05"},
                   {44.1, 1, false, "44.1"}, {128.0, 4, true, "128.0"}, {0.36861, 4, true, "0.3686"}};
    for (const auto& w : written)
        EXPECT_EQ(NumberText::Decimals(w.value, w.places, w.keep), w.text);
    EXPECT_EQ(NumberText::Clock(0.3), "0:00.3") << "not 0:00.2 from 2.9999... tenths";
    // Tenths are cut, not rounded: 62.56 s shows .5, not .6. Times before 0 show as zero.
    EXPECT_EQ(NumberText::Clock(62.56), "1:02.5");
    EXPECT_EQ(NumberText::Clock(-1.0), "0:00.0");

    const struct
    {
        const char* text;
        // An empty optional equals only another empty one, so a refusal cannot pass for 0.
        // Exponents are read here, but a result too large for a double, such as 1e999, is refused.
        std::optional<double> value;
    } read[] = {{"1.848730158730159", 1.848730158730159},
                {" 2 ", 2.0},
                {"+2", 2.0},
                {"-0.5", -0.5},
                {"1e3", 1000.0},
                {"1e999", std::nullopt},
                {"+1.848E730158777777", std::nullopt},
                {"nan", std::nullopt},
                {"inf", std::nullopt},
                {"12abc", std::nullopt},
                {"", std::nullopt},
                {"0x10", std::nullopt}};
    for (const auto& r : read)
        EXPECT_EQ(NumberText::ParseNumber(r.text), r.value) << r.text;
}
