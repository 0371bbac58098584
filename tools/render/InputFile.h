#pragma once

#include "AudioFileCheck.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>

/** An audio file read for rendering, with what the output keeps of it. */
struct InputFile
{
    juce::AudioBuffer<float> audio; // every channel of the file, as much as it holds
    double sampleRate = 0.0;
    unsigned int bitsPerSample = 0;
    bool floatingPoint = false;
    AudioFileCheck::Extent extent;      // what the file promises and what it holds, as read
    std::optional<juce::String> damage; // cut short or damaged: what the message says of it

    bool Truncated() const { return damage.has_value(); }

    /** Reads an audio file (AudioFileOpening's formats); the message for the user if it cannot be read. */
    static std::optional<juce::String> Read(const juce::File& file, InputFile& into);
};
