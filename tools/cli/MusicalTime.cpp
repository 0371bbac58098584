/*
 * Reads, checks and writes tempos and time signatures, and works out how a bar is counted. The
 * parsers first check the shape of the text, then convert it, then leave the limits to the IsValid
 * functions. The rule texts are built from the same constants, so messages follow when a limit
 * changes. ReadOptions applies the parsers to a CommandLine that has already been through Parse.
 */
#include "MusicalTime.h"

#include "NumberText.h"

#include "CommandLine.h"

#include <algorithm>
#include <cmath>

namespace MusicalTime
{
namespace
{
// The test for empty text is needed because containsOnly is true for an empty string.
bool IsDigits(const juce::String& text) { return text.isNotEmpty() && text.containsOnly("0123456789"); }
} // namespace

bool IsValidTempo(double quarterNotesPerMinute)
{
    // A NaN fails both comparisons and so is not valid.
    return quarterNotesPerMinute >= minimumTempo && quarterNotesPerMinute <= maximumTempo;
}

bool IsValidTimeSignature(TimeSignature signature)
{
    const int d = signature.denominator;
    // A power of two has a single bit set, so 8 & 7 is 0 while 6 & 5 is 4. The test d >= 1 is
    // needed beside it, since 0 would pass the bit test.
    return signature.numerator >= 1 && signature.numerator <= maximumNumerator && d >= 1 && d <= maximumDenominator &&
           (d & (d - 1)) == 0;
}

bool IsCompound(TimeSignature signature)
{
    // 6/8 and 12/8 pass; 3/8 fails because its numerator is not above 3, and 6/4 because its
    // denominator is below 8.
    return signature.denominator >= 8 && signature.numerator > 3 && signature.numerator % 3 == 0;
}

// The 4.0 keeps the division out of whole numbers: 7/8 gives 3.5. The denominator must not be 0.
double QuarterNotesPerBar(TimeSignature signature) { return signature.numerator * 4.0 / signature.denominator; }

int BeatsPerBar(TimeSignature signature)
{
    // 12/8 gives 4 beats, 7/8 gives 7. The lower bound of 1 keeps QuarterNotesPerBeat from
    // dividing by zero when the numerator is 0.
    return IsCompound(signature) ? signature.numerator / 3 : std::max(1, signature.numerator);
}

// For 6/8 this is 3 quarter notes over 2 beats, 1.5; for 3/4 it is 3 over 3, 1.
double QuarterNotesPerBeat(TimeSignature signature) { return QuarterNotesPerBar(signature) / BeatsPerBar(signature); }

std::optional<double> ParseTempo(const juce::String& text)
{
    // Digits with at most one point between them: no sign, exponent or other spelling.
    const auto trimmed = text.trim();
    const auto whole = trimmed.upToFirstOccurrenceOf(".", false, false);
    const auto fraction = trimmed.fromFirstOccurrenceOf(".", false, false);
    // Both sides of a point need digits, so ".5" and "92." fail, and "1.2.3" fails because its
    // fraction would be "2.3".
    if (!IsDigits(whole) || (trimmed.containsChar('.') && !IsDigits(fraction)) || whole.length() > 4)
        return std::nullopt;
    const double value = trimmed.getDoubleValue();
    return IsValidTempo(value) ? std::optional<double>(value) : std::nullopt;
}

std::optional<TimeSignature> ParseTimeSignature(const juce::String& text)
{
    const auto trimmed = text.trim();
    // Each part is trimmed as well, so "3 / 4" is read like "3/4". In "3/4/4" the second part is
    // "4/4", which is not all digits.
    const auto numerator = trimmed.upToFirstOccurrenceOf("/", false, false).trim();
    const auto denominator = trimmed.fromFirstOccurrenceOf("/", false, false).trim();
    // Short digit runs only, so that nothing overflows on the way to the limits.
    if (!trimmed.containsChar('/') || !IsDigits(numerator) || !IsDigits(denominator) || numerator.length() > 3 ||
        denominator.length() > 3)
        return std::nullopt;
    const TimeSignature signature{numerator.getIntValue(), denominator.getIntValue()};
    return IsValidTimeSignature(signature) ? std::optional<TimeSignature>(signature) : std::nullopt;
}

juce::String FormatTempo(double quarterNotesPerMinute)
{
    // Two decimals at most, without trailing zeros: what a person types.
    return NumberText::Decimals(quarterNotesPerMinute, 2);
}

juce::String FormatTimeSignature(TimeSignature signature)
{
    return juce::String(signature.numerator) + "/" + juce::String(signature.denominator);
}

juce::String TempoRange() { return FormatTempo(minimumTempo) + " to " + FormatTempo(maximumTempo); }

juce::String TimeSignatureLimits()
{
    return "N up to " + juce::String(maximumNumerator) + ", D a power of two up to " + juce::String(maximumDenominator);
}

juce::String TempoRule()
{
    return "a tempo from " + FormatTempo(minimumTempo) + " to " + FormatTempo(maximumTempo) +
           " quarter notes per minute";
}

juce::String TimeSignatureRule()
{
    return "N/D such as 3/4 or 6/8 (N from 1 to " + juce::String(maximumNumerator) + ", D a power of two up to " +
           juce::String(maximumDenominator) + ")";
}

std::optional<juce::String> ReadOptions(const CommandLine& line, std::optional<double>& bpm,
                                        std::optional<TimeSignature>& signature)
{
    // An option that was not given leaves its variable as the caller set it. One that is wrong
    // empties it and returns at once, so a bad --bpm means --time-signature is not looked at.
    if (line.Has("bpm"))
    {
        bpm = ParseTempo(line.Value("bpm"));
        if (!bpm)
            return "--bpm wants " + TempoRule() + ", not " + line.Value("bpm");
    }
    if (line.Has("time-signature"))
    {
        signature = ParseTimeSignature(line.Value("time-signature"));
        if (!signature)
            return "--time-signature wants " + TimeSignatureRule() + ", not " + line.Value("time-signature");
    }
    return std::nullopt;
}
} // namespace MusicalTime
