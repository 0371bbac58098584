#include "InputFile.h"

#include <limits>

std::optional<juce::String> InputFile::Open(const juce::File& file, InputFile& into)
{
    into.opened = AudioFileOpening::Open(file);
    if (into.opened.reader == nullptr)
        return "cannot read " + into.opened.problem;
    if (into.opened.playable > std::numeric_limits<int>::max())
        return "cannot read " + file.getFullPathName() + ": longer than this program renders";

    const auto& reader = *into.opened.reader;
    into.sampleRate = reader.sampleRate;
    into.channels = (int) reader.numChannels;
    into.bitsPerSample = reader.bitsPerSample;
    into.floatingPoint = reader.HoldsFloats();
    into.extent = into.opened.extent.value_or(AudioFileCheck::Extent{into.opened.playable, reader.lengthInSamples});
    into.extent.present = into.opened.playable;
    into.damage = into.opened.Damage();
    return std::nullopt;
}

bool InputFile::Read(juce::AudioBuffer<float>& block, juce::int64 start)
{
    auto& reader = *opened.reader;
    const bool read = reader.read(&block, 0, block.getNumSamples(), start, true, true);
    // Decoding that stops with an error on the way holds no more than it gave.
    const auto stopped = read ? reader.FirstUnreadable() : std::optional<juce::int64>(start);
    if (!stopped || *stopped >= extent.present)
        return true;
    extent.present = *stopped;
    // The opening found its bytes whole to the end it claims: what stops the decoding before it is damage.
    if (!damage)
        damage = AudioFileCheck::UndecodableMessage((double) *stopped / sampleRate);
    return false;
}

bool InputFile::Reopen(const juce::File& file)
{
    InputFile again;
    if (Open(file, again) || again.opened.reader->Opened() != opened.reader->Opened())
        return false;
    again.extent = extent;
    again.damage = damage;
    *this = std::move(again);
    return true;
}
