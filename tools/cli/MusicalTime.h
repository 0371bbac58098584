#pragma once

#include <juce_core/juce_core.h>

#include <optional>

class CommandLine;

/**
    Tempo and time signature as every front end takes them (the render tool's
    and the Standalone program's command lines, the Standalone's fields and its
    remembered settings): one way to write them and one set of limits.

    A tempo is a plain decimal number of quarter notes per minute, from 1 to
    999 ("128", "92.5"). A time signature is "N/D": N beats from 1 to 64 of the
    note value D, a power of two from 1 to 64 ("3/4", "6/8", "7/16").
*/
namespace MusicalTime
{
constexpr double minimumTempo = 1.0;
constexpr double maximumTempo = 999.0;
constexpr int maximumNumerator = 64;
constexpr int maximumDenominator = 64;

struct TimeSignature
{
    int numerator = 4;
    int denominator = 4;
    bool operator==(const TimeSignature& other) const
    {
        return numerator == other.numerator && denominator == other.denominator;
    }
};

bool IsValidTempo(double quarterNotesPerMinute);
bool IsValidTimeSignature(TimeSignature signature);

/**
    How a bar is counted, the one rule for the command line, the window and
    the grid alike. A bar holds N times 4/D quarter notes. Its beats are what a
    musician counts: in compound metres (6/8, 9/8, 12/8 and their like, N a
    multiple of 3 above 3 and D 8 or shorter) a dotted note of three of the Ds,
    N/3 of them; otherwise N beats of one D each.
*/
bool IsCompound(TimeSignature signature);
double QuarterNotesPerBar(TimeSignature signature);
int BeatsPerBar(TimeSignature signature);
double QuarterNotesPerBeat(TimeSignature signature);

/** The tempo written in `text`, if it is one within the limits; surrounding spaces are allowed. */
std::optional<double> ParseTempo(const juce::String& text);
/** The time signature written in `text`, if it is one within the limits; surrounding spaces are allowed. */
std::optional<TimeSignature> ParseTimeSignature(const juce::String& text);

/** "128", "92.5": as a field shows it and ParseTempo reads it back. */
juce::String FormatTempo(double quarterNotesPerMinute);
/** "3/4". */
juce::String FormatTimeSignature(TimeSignature signature);

/** What a tempo must be, for messages: "a tempo from 1 to 999 quarter notes per minute". */
juce::String TempoRule();
/** "1 to 999" and "N up to 64, D a power of two up to 64": the limits as the options' help gives them. */
juce::String TempoRange();
juce::String TimeSignatureLimits();
/** What a time signature must be, for messages. */
juce::String TimeSignatureRule();

/** A command line's --bpm and --time-signature, where given, read by these rules; the message for the
    user if one is wrong. */
std::optional<juce::String> ReadOptions(const CommandLine& line, std::optional<double>& bpm,
                                        std::optional<TimeSignature>& signature);
} // namespace MusicalTime
