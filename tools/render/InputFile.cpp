/*
 * Reads an audio file into memory along with the rate, bit depth and sample format it was stored
 * in. It also records how many samples the header claims and how many can be played, leaving it to
 * the caller to accept or refuse a truncated file.
 */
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
    // The buffer is sized in int, so longer files must be refused before the casts below.
    if (reader.lengthInSamples > std::numeric_limits<int>::max())
        return "cannot read " + name + ": longer than this program renders";

    into.sampleRate = reader.sampleRate;
    into.bitsPerSample = reader.bitsPerSample;
    into.floatingPoint = opened.reader->HoldsFloats();
    into.claimedSamples = opened.wavExtent ? opened.wavExtent->claimed : reader.lengthInSamples;
    into.presentSamples = opened.playable;

    into.audio.setSize((int) reader.numChannels, (int) into.presentSamples);
    if (into.presentSamples > 0 && !reader.read(&into.audio, 0, (int) into.presentSamples, 0, true, true))
        return "cannot read " + name + ": the file is damaged";
    return std::nullopt;
}
