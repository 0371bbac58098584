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
    std::vector<std::pair<juce::String, juce::String>> settings; // parameter ID or name, value

    /** Reads the arguments; on a mistake returns the message for the user. */
    static std::optional<juce::String> Parse(const juce::StringArray& args, RenderOptions& options);

    static juce::String Usage();
};
