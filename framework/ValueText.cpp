// Display texts of AudioParameterFloatVornell: GetValueAsText and ShowDuration.
#include "AudioParameterFloatVornell.h"

#include <climits>
#include <cmath>
#include <cstdio>

namespace juce
{

namespace
{
// Both limits count bytes, not characters, so a suffix with multi-byte characters holds fewer than
// 19 of them.
constexpr size_t maximumSuffixBytes = 19;
constexpr size_t maximumTextBytes = 49;

// Cuts a UTF-8 text to at most maxBytes without splitting a character.
std::string CutUtf8(std::string text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    size_t end = maxBytes;
    // Bytes of the form 10xxxxxx continue a character. Cutting "abé" (4 bytes) at 3 finds the
    // second byte of "é" there, steps back to 2 and leaves "ab". The index is valid because the
    // text is longer than maxBytes.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

// Converts to a 32-bit integer without undefined behaviour: saturates, and NaN gives 0.
int32 ToInt32(double x)
{
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(x))
        return 0;
    if (x >= (double) INT_MAX)
        return INT_MAX;
    if (x <= (double) INT_MIN)
        return INT_MIN;
    return (int32) x;
}

// The format must hold one floating-point conversion and then one %s, in that order; text beyond
// 511 bytes is dropped.
std::string Format(const char* format, double value, const std::string& suffix)
{
    char text[512] = {};
    std::snprintf(text, sizeof(text), format, value, suffix.c_str());
    return text;
}

// Kept apart from Format because %d needs an int argument; a double passed there would be
// undefined behaviour.
std::string FormatInt(const char* format, int32 value, const std::string& suffix)
{
    char text[512] = {};
    std::snprintf(text, sizeof(text), format, value, suffix.c_str());
    return text;
}

struct DurationUnit
{
    double seconds;
    const char* singular;
    const char* plural;
};

// The order must stay descending, since each unit takes its whole multiples and leaves the
// remainder to the smaller ones. A year counts 365 days and a month 30.
constexpr DurationUnit durationUnits[] = {
    {31536000.0, " year", " years"}, {2592000.0, " month", " months"}, {86400.0, " day", " days"},
    {3600.0, " hour", " hours"},     {60.0, " minute", " minutes"},    {1.0, " sec", " sec"},
    {0.001, " ms", " ms"},           {0.000001, " micros", " micros"},
};
} // namespace

// Splits the time greedily into units and joins at most count of them, cutting off the rest
// without rounding. 90 seconds gives "1 minute" for a count of 1 and "1 minute and 30 sec" for 2.
std::string AudioParameterFloatVornell::ShowDuration(double seconds, unsigned int count) const
{
    std::vector<std::string> parts;
    double remaining = seconds;
    bool leading = true;

    for (const auto& unit : durationUnits)
    {
        const double q = std::floor(remaining / unit.seconds);
        // Zero units are skipped only before the first non-zero one; later ones stay, so 90
        // seconds with a count of 3 ends in "and 0 ms".
        if (!(leading && exactlyEqual(q, 0.0)))
        {
            const int32 whole = ToInt32(q);
            parts.push_back(std::to_string(whole) + (whole == 1 ? unit.singular : unit.plural));
            leading = false;
        }
        remaining = remaining - q * unit.seconds;
    }

    // A positive duration too short for any unit still reads as a duration.
    if (parts.empty() && seconds > 0.0)
        parts.push_back("0 micros");

    const size_t joined = std::min((size_t) count, parts.size());
    std::string text;
    for (size_t i = 0; i < joined; ++i)
    {
        if (i > 0)
            text += (i + 1 == joined) ? " and " : ", ";
        text += parts[i];
    }
    return text;
}

// Maps v, the 0 to 1 position, to the shown value by the parameter's translation. Some cases use
// minValue and maxValue, others a fixed curve.
std::string AudioParameterFloatVornell::GetValueAsText(float v) const
{
    const std::string suffix = CutUtf8(textValueSuffix.toStdString(), maximumSuffixBytes);
    const float span = maxValue - minValue;
    // Interpolates between the logarithms of the limits, so both must be above zero. Limits of 20
    // and 20000 give about 632 at v = 0.5.
    const auto logarithmic = [this, v]
    {
        const float lnMin = logf(minValue);
        return expf(v * (logf(maxValue) - lnMin) + lnMin);
    };

    std::string text;
    switch (translation)
    {
    case Percent:
        text = FormatInt("%d %s", ToInt32(std::round((double) v * 100.0)), suffix);
        break;

    case Cubic:
        text = v <= 0.0f ? "OFF" : Format("%+.1f %s", (double) span * std::pow((double) v, 3) + minValue, suffix);
        break;

    case Decibels10:
    case Decibels18:
    {
        // The factor sets the level at v = 1: 3.162278 gives +10.0 and 8 gives +18.1. With 8, v =
        // 0.5 yields 0.125 * 8 = 1, shown as +0.0. Zero is caught first, since its logarithm is
        // infinite.
        const double factor = translation == Decibels10 ? 3.162278 : 8.0;
        text = v <= 0.0f ? "OFF" : Format("%+.1f %s", 20.0 * std::log10(std::pow((double) v, 3) * factor), suffix);
        break;
    }

    case Frequency:
    {
        const float f = logarithmic();
        const double fd = f;
        // Zero goes first to keep 1 / fd finite. Below 0.3 the period is shown instead: 0.15
        // becomes "6 sec". Above 1000 the value is divided and "k" precedes the suffix, so 1500
        // reads "1.5 k" plus the suffix.
        if (exactlyEqual(f, 0.0f))
            text = "0 " + suffix;
        else if (fd < 0.3)
            text = ShowDuration(1.0 / fd, 1);
        else if (f < 3.0f)
            text = Format("%.2f %s", fd, suffix);
        else if (f < 30.0f)
            text = Format("%.1f %s", fd, suffix);
        else if (f <= 1000.0f)
            text = Format("%.0f %s", fd, suffix);
        else if (f <= 19000.0f)
            text = Format("%.1f k%s", fd / 1000.0, suffix);
        else
            text = Format("%.0f k%s", fd / 1000.0, suffix);
        break;
    }

    case Logarithmic:
    {
        const float f = logarithmic();
        if (exactlyEqual(f, 0.0f))
            text = "0 " + suffix;
        else if (f < 3.0f)
            text = Format("%.2f %s", f, suffix);
        else if (f < 30.0f)
            text = Format("%.1f %s", f, suffix);
        else
            text = Format("%.0f %s", f, suffix);
        break;
    }

    case Signed15:
        text = Format("%+.01f %s", (double) v * 15.0, suffix);
        break;

    case Octaves:
        // Runs from 0.1 at v = 0 to 5.0 at v = 1, whatever the parameter's limits are.
        text = Format("%.01f %s", (double) (v * v) * 4.9 + 0.1, suffix);
        break;

    case Modes:
    {
        // Five steps and v = 0.5 give index 2. With fewer than two steps the index is 0, and an
        // index without a name leaves the text empty.
        const int index = numberOfModeSteps > 1 ? (int) roundf((float) (numberOfModeSteps - 1) * v) : 0;
        if (modeNames.empty())
            text = "Modes not set!";
        else if (index >= 0 && (size_t) index < modeNames.size())
            text = modeNames[(size_t) index];
        break;
    }

    case Bipolar:
    {
        const float x = span * v + minValue;
        // Narrow ranges get one decimal, wide ones whole numbers. Values shown as zero carry no
        // sign, so neither "+0.0" nor "-0" appears.
        if (span < 11.0f)
        {
            text = std::abs(x) < 0.1f ? "  0.0 " + suffix : Format("%+.1f %s", x, suffix);
        }
        else
        {
            const int32 n = ToInt32(std::round((double) x));
            text = n != 0 ? FormatInt("%+d %s", n, suffix) : "  0 " + suffix;
        }
        break;
    }

    case Ratio:
    {
        // Interpolates the reciprocals along the square root of v. Limits 1 and 4 at v = 0.25 give
        // 1 - 0.75 * 0.5 = 0.625, shown as 1.6. A limit of zero counts as reciprocal zero, which
        // is why d is tested before the division.
        const double a = exactlyEqual(minValue, 0.0f) ? 0.0 : 1.0 / (double) minValue;
        const double b = exactlyEqual(maxValue, 0.0f) ? 0.0 : 1.0 / (double) maxValue;
        const double d = (b - a) * (double) sqrtf(v) + a;
        if (!exactlyEqual(d, 0.0))
        {
            const double r = 1.0 / d;
            text = Format(r >= 10.0 ? "%.0f%s" : "%.1f%s", r, suffix);
        }
        else
        {
            text = Format("%.1f%s", 0.0, suffix);
        }
        break;
    }

    case Duration:
    {
        const float s = logarithmic();
        text = s <= 0.0f ? "0 " + suffix : ShowDuration(s, 1);
        break;
    }

    case Linear:
    case Integer:
    default:
    {
        // The decimals depend on maxValue, not on the current value, so their number stays the
        // same while the knob turns. A sign is forced only if minValue is negative: limits -12 and
        // 12 at v = 0.75 read "+6.0".
        const bool integer = translation == Integer;
        const bool signedFormat = minValue < 0.0f;
        if (!exactlyEqual(minValue, 0.0f))
        {
            const float x = span * v + minValue;
            if (integer || maxValue > 29.0f)
                text = Format(signedFormat ? "%+.0f %s" : "%.0f %s", x, suffix);
            else if (maxValue > 2.9f)
                text = Format(signedFormat ? "%+.01f %s" : "%.01f %s", x, suffix);
            else
                text = Format(signedFormat ? "%+.02f %s" : "%.02f %s", x, suffix);
        }
        else if (exactlyEqual(maxValue, 1.0f))
        {
            text = Format("%.01f %s", jlimit(0.0f, 1.0f, v), suffix);
        }
        else
        {
            const float x = maxValue * v;
            if (integer || maxValue > 29.0f)
                text = Format("%.0f %s", x, suffix);
            else if (maxValue > 2.9f)
                text = Format("%.01f %s", x, suffix);
            else
                text = Format("%.02f %s", x, suffix);
        }
        break;
    }
    }

    // Mode names and durations pass through this limit too.
    return CutUtf8(std::move(text), maximumTextBytes);
}

} // namespace juce
