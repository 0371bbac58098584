#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>

/**
    What the audio readers do not say about a file. A WAV file cut short (a
    recording stopped by a crash, a copy that did not finish) still opens:
    its header promises more samples than its data holds, and the readers
    fill the difference with silence without a word. The render tool refuses
    such a file; the Standalone program plays what it holds and says so.
*/
namespace AudioFileCheck
{
struct Extent
{
    juce::int64 present = 0; // sample frames the data really holds
    juce::int64 claimed = 0; // sample frames the header promises
    bool Truncated() const { return present < claimed; }
};

/** The extent of a plain RIFF WAV file's data, in frames of `reader`'s layout (opened on `file`), as its
    header promises and as the file holds it; nothing for other formats, where the check does not apply. */
std::optional<Extent> WavSamples(const juce::File& file, const juce::AudioFormatReader& reader);

/** "file is truncated (14 of 144000 samples)". */
juce::String TruncationMessage(const Extent& extent);
} // namespace AudioFileCheck
