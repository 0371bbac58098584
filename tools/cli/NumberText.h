#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The programs' numbers as text: one rule for each kind, for the windows, the messages and the JSON. */
namespace NumberText
{
/** At most `places` decimals, without trailing zeros: "128", "92.5", "0.05". With `keepOneDecimal`, one stays
    where all would go: "128.0". */
juce::String Decimals(double value, int places, bool keepOneDecimal = false);
/** The number `text` holds, all of it (as the programs write numbers: digits, a point, a sign, an exponent),
    if it is one and finite; nothing for any other text. Read without the framework's parser, which
    overflows on long exponents. */
std::optional<double> ParseNumber(const juce::String& text);
/** "1:02.5": a time in a file, to the tenth of a second below. */
juce::String Clock(double seconds);
} // namespace NumberText
