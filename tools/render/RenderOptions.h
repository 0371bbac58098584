#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

/** What lumivex-render was asked to do, read from its command line. */
struct RenderOptions
{
    juce::File input;   // none: the built-in demo
    juce::File output;  // the WAV to write
    juce::File picture; // the spectrogram PNG to write
    juce::File plugin;  // the VST3 bundle to load
    double bpm = 120.0;
    int numerator = 4, denominator = 4;
    double start = 0.0; // position of the first sample, in quarter notes
    int blockSize = 512;
    bool quiet = false;
    bool help = false;
    bool version = false;
    bool allowTruncated = false;
    std::vector<int> channels; // 1-based channels of the input to render; empty: all of one or two
    juce::String bits;         // "16", "24" or "32f"; empty: as the input (24 for the demo)
    std::vector<std::pair<juce::String, juce::String>> settings; // parameter ID or name, value

    /** Reads the arguments; on a mistake returns the message for the user. */
    static std::optional<juce::String> Parse(const juce::StringArray& args, RenderOptions& options);

    static juce::String Usage();
};
