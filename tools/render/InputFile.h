#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>

/** An audio file read for rendering, with what the output keeps of it. */
struct InputFile
{
    juce::AudioBuffer<float> audio; // every channel of the file, as much as it holds
    double sampleRate = 0.0;
    unsigned int bitsPerSample = 0;
    bool floatingPoint = false;
    juce::int64 claimedSamples = 0; // what the file's header promises
    juce::int64 presentSamples = 0; // what its data really holds

    bool Truncated() const { return presentSamples < claimedSamples; }

    /** Reads an audio file (AudioFileOpening's formats); the message for the user if it cannot be read. */
    static std::optional<juce::String> Read(const juce::File& file, InputFile& into);
};
