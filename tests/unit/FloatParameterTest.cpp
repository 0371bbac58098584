// The float parameter: defaults, scaling, smoothing, modes and value texts.
#include "AudioParameterFloatVornell.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using juce::AudioParameterFloatVornell;
using T = AudioParameterFloatVornell::ValueTranslation;

// An empty suffix asks the constructor for the translation's own one, such as "Hz" for Frequency.
std::unique_ptr<AudioParameterFloatVornell> Continuous(float min, float max, T translation, std::string suffix = {},
                                                       float defaultValue = 0.0f)
{
    return std::make_unique<AudioParameterFloatVornell>("id", "Name", min, max, defaultValue, translation, suffix);
}

// The framework's parameter interface, as host and processor see it.
const juce::AudioProcessorParameter& Host(const std::unique_ptr<AudioParameterFloatVornell>& p) { return *p; }

// The step count is separate from the names, so a test can make the two disagree, for example five
// steps with two names.
std::unique_ptr<AudioParameterFloatVornell> WithModes(std::vector<std::string> names, int steps, int defaultMode = 0)
{
    return std::make_unique<AudioParameterFloatVornell>("id", "Name", 0.0f, 1.0f, defaultMode, names, steps);
}
} // namespace

TEST(FloatParameter, DefaultsFromBothConstructors)
{
    auto continuous = Continuous(0.0f, 1.0f, T::Linear, {}, 0.31f);
    EXPECT_FLOAT_EQ(Host(continuous).getValue(), 0.31f);
    EXPECT_FLOAT_EQ(Host(continuous).getDefaultValue(), 0.31f);
    EXPECT_FLOAT_EQ(continuous->GetDefaultVal(), 0.31f);

    // A mode is stored as its index over steps minus one: 3 / (5 - 1) = 0.75.
    auto five = WithModes({"a", "b", "c", "d", "e"}, 5, 3);
    EXPECT_FLOAT_EQ(Host(five).getValue(), 0.75f);
    EXPECT_FLOAT_EQ(five->GetDefaultVal(), 0.75f);
    EXPECT_EQ(five->GetMode(), 3);

    // With a single step, steps minus one is zero and cannot serve as a divisor, and default mode
    // 3 does not exist. Value and mode must both come out as 0.
    auto one = WithModes({"only"}, 1, 3);
    EXPECT_EQ(Host(one).getValue(), 0.0f);
    EXPECT_EQ(one->GetMode(), 0);
}

TEST(FloatParameter, SuffixDefaultsPerTranslation)
{
    EXPECT_EQ(Continuous(20, 20000, T::Frequency)->textValueSuffix, "Hz");
    EXPECT_EQ(Continuous(0, 1, T::Octaves)->textValueSuffix, "oct");
    EXPECT_EQ(Continuous(1, 20, T::Ratio)->textValueSuffix, ":1");
    EXPECT_EQ(Continuous(0, 1, T::Linear)->textValueSuffix, "");
    EXPECT_EQ(WithModes({"x"}, 1)->textValueSuffix, "");
    // A suffix given by the caller wins over the translation's default.
    EXPECT_EQ(Continuous(20, 20000, T::Frequency, "cps")->textValueSuffix, "cps");
}

TEST(FloatParameter, ScaleNormalizedValue)
{
    // Linear maps to min + value * (max - min): -12 + 0.25 * 24 = -6.
    EXPECT_FLOAT_EQ(Continuous(-12, 12, T::Linear)->ScaleNormalizedValue(0.25f), -6.0f);
    // Frequency moves by equal ratios, so the middle is the geometric mean: 20 * 1000^0.5 =
    // 632.455. Duration, on the next line, is linear over the same range: 20 + 0.5 * 19980 =
    // 10010.
    EXPECT_NEAR(Continuous(20, 20000, T::Frequency)->ScaleNormalizedValue(0.5f), 632.455f, 0.01f);
    EXPECT_FLOAT_EQ(Continuous(20, 20000, T::Duration)->ScaleNormalizedValue(0.5f), 10010.0f);
}

TEST(FloatParameter, LinearSmoothingRampsWithoutOvershoot)
{
    // The smoothed value starts at 0, not at the default of 1. The flag is still false before the
    // first call, although the target is far off, so it tells nothing until smoothing has run
    // once.
    auto p = Continuous(0, 1, T::Linear, {}, 1.0f);
    EXPECT_FALSE(p->IsStillSmoothing());
    EXPECT_FLOAT_EQ(p->GetNextSmoothedValue(), 0.00003f);
    EXPECT_FLOAT_EQ(p->GetNextSmoothedValue(), 0.00006f);
    EXPECT_TRUE(p->IsStillSmoothing());

    // Two calls were made above. The call that ends the loop is not counted in it, hence the calls
    // + 1 below.
    int calls = 2;
    while (p->GetNextSmoothedValue() < 1.0f)
        ++calls;
    // Exact steps of 0.00003 would need 33334 calls to reach 1. The remaining 8 come from float
    // rounding as the sum builds up, so a change in how the steps are added shows here even if the
    // ramp looks the same.
    EXPECT_EQ(calls + 1, 33342);
    EXPECT_EQ(p->smoothedValue, 1.0f);
    EXPECT_FALSE(p->IsStillSmoothing());

    // A target closer than one step is reached exactly in one call.
    p->setValueNotifyingHost(1.0f - 0.00002f);
    // The gap is 0.00002 and a full step down would land on 0.99997, past the target.
    EXPECT_EQ(p->GetNextSmoothedValue(), 1.0f - 0.00002f);
}

TEST(FloatParameter, HasValueChangedReportsEachChangeOnce)
{
    auto p = Continuous(0, 1, T::Linear, {}, 0.5f);
    // A new parameter counts as changed, so the first poll picks up its starting value. The query
    // also clears the flag, so a second reader would miss the change.
    EXPECT_TRUE(p->HasValueChanged());
    EXPECT_FALSE(p->HasValueChanged());
    p->setValueNotifyingHost(0.6f);
    EXPECT_TRUE(p->HasValueChanged());
    EXPECT_FALSE(p->HasValueChanged());
}

TEST(FloatParameter, ModeIndexRoundsHalfAwayFromZero)
{
    auto p = WithModes({"a", "b", "c", "d", "e"}, 5);
    // With five modes the value is multiplied by 4: 0.625 gives 2.5, which goes up to 3, where
    // rounding half to even would give 2. 0.1 gives 0.4 and falls to 0.
    EXPECT_EQ(p->GetMode(0.625f), 3);
    EXPECT_EQ(p->GetMode(0.1f), 0);
    EXPECT_EQ(p->GetMode(1.0f), 4);
    // A continuous parameter has no modes, so even 0.9 reports mode 0.
    EXPECT_EQ(Continuous(0, 1, T::Linear, {}, 0.9f)->GetMode(), 0);
}

TEST(FloatParameter, ValueTexts)
{
    struct Case
    {
        T translation;
        float min, max;
        const char* suffix;
        float value;
        const char* text;
    };
    // Some rows can be traced by hand. Percent 0.125 is 12.5 and rounds to 13. Cubic 0.5 over 8 is
    // 8 * 0.125 = 1. Frequency 0.1 from 0.1 to 10 is about 0.158 Hz, and below some point the text
    // turns to the period, about 6 seconds. Digits shrink as numbers grow: 1.58, 10.0, 63. The
    // space before the suffix stays even when the suffix is empty, but a ratio has none.
    const Case cases[] = {
        {T::Percent, 0, 1, "%", 0.5f, "50 %"},
        {T::Percent, 0, 1, "%", 0.125f, "13 %"},
        {T::Cubic, 0, 8, "", 0.5f, "+1.0 "},
        {T::Cubic, 0, 8, "", 0.0f, "OFF"},
        {T::Decibels10, 0, 1, "dB", 1.0f, "+10.0 dB"},
        {T::Decibels10, 0, 1, "dB", 0.5f, "-8.1 dB"},
        {T::Decibels18, 0, 1, "dB", 1.0f, "+18.1 dB"},
        {T::Decibels18, 0, 1, "dB", 0.5f, "+0.0 dB"},
        {T::Frequency, 20, 20000, "Hz", 0.0f, "20.0 Hz"},
        {T::Frequency, 20, 20000, "Hz", 0.2f, "80 Hz"},
        {T::Frequency, 20, 20000, "Hz", 0.5f, "632 Hz"},
        {T::Frequency, 20, 20000, "Hz", 0.9f, "10.0 kHz"},
        {T::Frequency, 20, 20000, "Hz", 1.0f, "20 kHz"},
        {T::Frequency, 0.1f, 10, "Hz", 0.3f, "0.40 Hz"},
        {T::Frequency, 0.1f, 10, "Hz", 0.1f, "6 sec"},
        {T::Logarithmic, 1, 100, "", 0.1f, "1.58 "},
        {T::Logarithmic, 1, 100, "", 0.5f, "10.0 "},
        {T::Logarithmic, 1, 100, "", 0.9f, "63 "},
        {T::Signed15, 0, 1, "", 0.5f, "+7.5 "},
        {T::Octaves, 0, 1, "oct", 0.0f, "0.1 oct"},
        {T::Octaves, 0, 1, "oct", 0.5f, "1.3 oct"},
        {T::Octaves, 0, 1, "oct", 1.0f, "5.0 oct"},
        {T::Bipolar, -12, 12, "dB", 0.5f, "  0 dB"},
        {T::Bipolar, -12, 12, "dB", 0.75f, "+6 dB"},
        {T::Bipolar, -1, 1, "", 0.53f, "  0.0 "},
        {T::Bipolar, -1, 1, "", 0.75f, "+0.5 "},
        {T::Ratio, 1, 20, ":1", 0.0f, "1.0:1"},
        {T::Ratio, 1, 20, ":1", 0.25f, "1.9:1"},
        {T::Ratio, 1, 20, ":1", 1.0f, "20:1"},
        {T::Duration, 0.00010001f, 0.20001f, "s", 0.0f, "100 micros"},
        {T::Duration, 0.00010001f, 0.20001f, "s", 1.0f, "200 ms"},
        {T::Linear, -1, 1, "", 0.75f, "+0.50 "},
        {T::Linear, -50, 50, "", 0.5f, "+0 "},
        {T::Linear, 0, 100, "ms", 0.5f, "50 ms"},
        {T::Linear, 0, 2, "", 0.33f, "0.66 "},
        {T::Linear, 0, 10, "", 0.33f, "3.3 "},
        {T::Integer, 0, 10, "", 0.33f, "3 "},
        {T::Integer, 0, 1, "", 0.5f, "0.5 "},
    };
    for (const auto& c : cases)
    {
        auto p = Continuous(c.min, c.max, c.translation, {});
        // The suffix is set afterwards because the constructor replaces an empty one with the
        // translation's default, while the setter takes it as it is.
        p->SetTextValueSuffix(c.suffix);
        // The text is made for the normalized value passed in. The parameter itself stays at its
        // default throughout.
        EXPECT_EQ(p->GetValueAsText(c.value), c.text) << "translation " << (int) c.translation << " at " << c.value;
    }
}

TEST(FloatParameter, ModeTexts)
{
    // Three modes put the middle one at 0.5: 0.5 * 2 = 1, which is "Y".
    auto p = WithModes({"X", "Y", "Z"}, 3);
    EXPECT_EQ(p->GetValueAsText(0.5f), "Y");
    EXPECT_EQ(p->GetValueAsText(0.0f), "X");
    // A missing name list gives a visible message, while a list that is merely too short gives an
    // empty text on the next line.
    EXPECT_EQ(WithModes({}, 3)->GetValueAsText(0.7f), "Modes not set!");
    EXPECT_EQ(WithModes({"X", "Y"}, 5)->GetValueAsText(1.0f), ""); // index beyond the names
    // The host sees the same texts through the framework.
    EXPECT_EQ(Host(p).getText(0.5f, 100), "Y");
}

TEST(FloatParameter, DurationsInWords)
{
    struct Case
    {
        double seconds;
        unsigned count;
        const char* text;
    };
    // The count limits the parts, starting from the largest unit that is not zero; later zero
    // units are still shown, as 7200 does. What is left over is cut, not rounded: 90061.5 is a
    // day, an hour, a minute and 1.5 seconds, shown as 1 sec. 0.7 has no exact binary form and
    // ends up as 699 ms.
    const Case cases[] = {
        {3725, 1, "1 hour"},
        {3725, 2, "1 hour and 2 minutes"},
        {3725, 3, "1 hour, 2 minutes and 5 sec"},
        {90061.5, 4, "1 day, 1 hour, 1 minute and 1 sec"},
        {7200, 3, "2 hours, 0 minutes and 0 sec"},
        {31622400, 2, "1 year and 0 months"},
        {61, 2, "1 minute and 1 sec"},
        {0.0015, 2, "1 ms and 500 micros"},
        {2, 1, "2 sec"},
        {0.7, 1, "699 ms"},
        // More parts than exist: the parts there are.
        {0.0015, 9, "1 ms and 500 micros"},
        {2e-7, 1, "0 micros"},
        {5, 0, ""},
    };
    auto p = Continuous(0, 1, T::Linear);
    for (const auto& c : cases)
        EXPECT_EQ(p->ShowDuration(c.seconds, c.count), c.text) << c.seconds << " x" << c.count;
}

TEST(FloatParameter, OverlongSuffixAndTextAreCutAtCharacterBoundaries)
{
    auto p = Continuous(0, 100, T::Linear, {});
    // Twenty bytes, one more than the suffix may hold.
    p->SetTextValueSuffix("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"); // 10 x é
    // 19 bytes allow nine two-byte characters, never half of the tenth.
    std::string nine;
    for (int i = 0; i < 9; ++i)
        nine += "\xC3\xA9";
    // The number and its space do not count towards the suffix limit.
    EXPECT_EQ(p->GetValueAsText(0.5f), "50 " + nine);

    std::string longName;
    for (int i = 0; i < 30; ++i)
        longName += "\xE2\x82\xAC"; // euro sign, three bytes
    auto modes = WithModes({longName}, 1);
    const auto text = modes->GetValueAsText(0.0f);
    // A seventeenth euro sign would need 51 bytes, so one byte of the 49 stays unused.
    EXPECT_EQ(text.size(), 48u); // 16 whole characters fit in 49 bytes
    // A cut inside a character would leave an invalid sequence that the length alone does not
    // prove absent.
    EXPECT_TRUE(juce::CharPointer_UTF8::isValidString(text.c_str(), (int) text.size()));
}
