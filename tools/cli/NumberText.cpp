#include "NumberText.h"

#include <cmath>

namespace NumberText
{
juce::String Decimals(double value, int places, bool keepOneDecimal)
{
    auto text = juce::String(value, places);
    if (text.containsChar('.'))
        text = text.trimCharactersAtEnd("0");
    if (text.endsWithChar('.'))
        text = keepOneDecimal ? text + "0" : text.dropLastCharacters(1);
    return text;
}

juce::String Clock(double seconds)
{
    // A hair above, so that 0.3 s (2.9999... tenths) reads 0:00.3.
    const auto tenths = (juce::int64) std::floor(juce::jmax(0.0, seconds) * 10.0 + 1e-9);
    return juce::String(tenths / 600) + ":" + juce::String((tenths / 10) % 60).paddedLeft('0', 2) + "." +
           juce::String(tenths % 10);
}
} // namespace NumberText
