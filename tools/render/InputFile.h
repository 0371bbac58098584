#pragma once

#include "AudioFileOpening.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>

/**
    An audio file opened for rendering and read a block at a time, so that what the render holds of it is a
    block, whatever its length.
*/
struct InputFile
{
    AudioFileOpening opened;
    double sampleRate = 0.0;
    int channels = 0;
    unsigned int bitsPerSample = 0;
    bool floatingPoint = false;
    AudioFileCheck::Extent extent;      // what the file promises and what it holds, as far as is known
    std::optional<juce::String> damage; // cut short or damaged: what the message says of it

    bool Truncated() const { return damage.has_value(); }
    juce::int64 Length() const { return extent.present; }

    /** Opens an audio file (AudioFileOpening's formats); the message for the user if it cannot be read. */
    static std::optional<juce::String> Open(const juce::File& file, InputFile& into);

    /**
        Every channel of the frames from `start` on, as many as `block` holds. Where the decoding stops
        with an error before the end it promised, the file holds no more than it gave: `Length()` and
        `damage` say so from then on, and the call returns false.
    */
    bool Read(juce::AudioBuffer<float>& block, juce::int64 start);

    /** The same file opened again to be read from its start, with what is known of its length kept: a decoder
        that stopped with an error may not seek back. False if the path no longer names the file first opened. */
    bool Reopen(const juce::File& file);

    /** Whether the file was written over while it was read. */
    bool Changed() const { return opened.reader->ContentChanged(); }
};
