#include "InputFile.h"

#include "AudioFileOpening.h"

#include <limits>

std::optional<juce::String> InputFile::Read(const juce::File& file, InputFile& into)
{
    auto opened = AudioFileOpening::Open(file);
    if (opened.reader == nullptr)
        return "cannot read " + opened.problem;
    const auto name = file.getFullPathName();
    auto& reader = *opened.reader;
    if (opened.playable > std::numeric_limits<int>::max())
        return "cannot read " + name + ": longer than this program renders";

    into.sampleRate = reader.sampleRate;
    into.bitsPerSample = reader.bitsPerSample;
    into.floatingPoint = opened.reader->HoldsFloats();
    into.extent = opened.extent.value_or(AudioFileCheck::Extent{opened.playable, reader.lengthInSamples});
    into.extent.present = opened.playable;
    into.damage = opened.Damage();

    into.audio.setSize((int) reader.numChannels, (int) opened.playable);
    if (opened.playable > 0 && !reader.read(&into.audio, 0, (int) opened.playable, 0, true, true))
        return "cannot read " + name + ": the file is damaged";
    // Decoding that stops with an error on the way holds no more than it gave.
    if (const auto stopped = reader.FirstUnreadable(); stopped && *stopped < into.extent.present)
    {
        into.extent.present = *stopped;
        into.audio.setSize(into.audio.getNumChannels(), (int) *stopped, true);
        if (!into.damage)
            into.damage = AudioFileCheck::TruncationMessage(into.extent);
    }
    return std::nullopt;
}
