#pragma once

#include <juce_core/juce_core.h>

/** The programs' numbers as text: one rule for each kind, for the windows, the messages and the JSON. */
namespace NumberText
{
/** At most `places` decimals, without trailing zeros: "128", "92.5", "0.05". With `keepOneDecimal`, one stays
    where all would go: "128.0". */
juce::String Decimals(double value, int places, bool keepOneDecimal = false);
/** "1:02.5": a time in a file, to the tenth of a second below. */
juce::String Clock(double seconds);
} // namespace NumberText
