/*
 * Turns numbers into short text and typed text back into numbers, with no state shared between the
 * functions.
 */
#include "NumberText.h"

#include <charconv>
#include <cmath>
#include <string>

namespace NumberText
{
juce::String Decimals(double value, int places, bool keepOneDecimal)
{
    auto text = juce::String(value, places);
    // Without a point the zeros belong to the number: "120" must not become "12". "128.00" is cut
    // to "128." here and finished below.
    if (text.containsChar('.'))
        text = text.trimCharactersAtEnd("0");
    if (text.endsWithChar('.'))
        text = keepOneDecimal ? text + "0" : text.dropLastCharacters(1);
    return text;
}

std::optional<double> ParseNumber(const juce::String& text)
{
    const auto bytes = text.trim().toStdString();
    double value = 0.0;
    const auto* end = bytes.data() + bytes.size();
    // from_chars takes no leading plus; the programs never write one, but a person may.
    const auto* begin = !bytes.empty() && bytes.front() == '+' ? bytes.data() + 1 : bytes.data();
    const auto [stop, error] = std::from_chars(begin, end, value);
    // Requiring `stop` to reach the end refuses "12x"; from_chars does accept "inf" and "nan",
    // hence the finite check.
    if (bytes.empty() || error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

juce::String Clock(double seconds)
{
    // A hair above, so that 0.3 s (2.9999... tenths) reads 0:00.3.
    const auto tenths = (juce::int64) std::floor(juce::jmax(0.0, seconds) * 10.0 + 1e-9);
    // 62.58 s is 625 tenths: 1 minute, 2 seconds, 5 tenths, so "1:02.5".
    return juce::String(tenths / 600) + ":" + juce::String((tenths / 10) % 60).paddedLeft('0', 2) + "." +
           juce::String(tenths % 10);
}
} // namespace NumberText
