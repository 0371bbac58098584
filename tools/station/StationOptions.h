#pragma once

#include "MusicalTime.h"
#include "PlayClock.h"

#include <juce_core/juce_core.h>

#include <optional>

/** The Standalone program's command line: `lumivex [FILE] [--bpm N] [--downbeat SECONDS] [--time-signature N/D]
    [--loop A:B]`, or `lumivex --analyse FILE`. */
struct StationOptions
{
    bool help = false;
    bool version = false;
    juce::File file; // none if not given
    std::optional<double> bpm;
    std::optional<double> downbeat; // seconds from the file's start to bar 1
    juce::File analyse;             // --analyse: print this file's beat and end
    bool allowTruncated = false;    // --allow-truncated: analyse what a file cut short or damaged holds
    std::optional<MusicalTime::TimeSignature> signature;
    std::optional<std::pair<int, int>> loopBars; // first and last bar, from 1

    /** Reads the arguments (relative paths against `here`); the message for the user on a mistake. */
    static std::optional<juce::String> Parse(const juce::StringArray& args, const juce::File& here,
                                             StationOptions& into);
    /** The loop against the file on its grid: nothing if it lies within it, else the message. */
    std::optional<juce::String> CheckLoop(double fileSeconds, const PlayClock& clock) const;
    static juce::String Usage();
};
