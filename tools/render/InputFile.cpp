#include "InputFile.h"

#include <limits>

namespace
{
// How many bytes a WAV file's data chunk claims, and how many follow its start
// in the file. The readers fill a file cut short with silence without a word,
// so a short file is told by these two alone. False for anything but a plain
// RIFF WAV (there the check is skipped).
bool WavDataExtent(const juce::File& file, juce::int64& claimed, juce::int64& present)
{
    juce::FileInputStream in(file);
    char riff[4], wave[4];
    if (!in.openedOk() || in.read(riff, 4) != 4 || std::memcmp(riff, "RIFF", 4) != 0)
        return false;
    in.readInt();
    if (in.read(wave, 4) != 4 || std::memcmp(wave, "WAVE", 4) != 0)
        return false;
    while (!in.isExhausted())
    {
        char id[4];
        if (in.read(id, 4) != 4)
            return false;
        const auto size = (juce::int64)(juce::uint32) in.readInt();
        if (std::memcmp(id, "data", 4) == 0)
        {
            claimed = size;
            present = juce::jmax((juce::int64) 0, in.getTotalLength() - in.getPosition());
            return true;
        }
        if (!in.setPosition(in.getPosition() + size + (size & 1)))
            return false;
    }
    return false;
}
} // namespace

std::optional<juce::String> InputFile::Read(const juce::File& file, InputFile& into)
{
    const auto name = file.getFullPathName();
    if (!file.existsAsFile())
        return "cannot read " + name + ": no such file";
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr)
        return "cannot read " + name + ": not a WAV, AIFF or FLAC file";
    if (reader->lengthInSamples <= 0 || reader->lengthInSamples > std::numeric_limits<int>::max() ||
        reader->numChannels < 1 || reader->sampleRate <= 0.0)
        return "cannot read " + name + ": empty or unsupported layout";

    into.sampleRate = reader->sampleRate;
    into.bitsPerSample = reader->bitsPerSample;
    into.floatingPoint = reader->usesFloatingPointData;
    into.claimedSamples = reader->lengthInSamples;
    into.presentSamples = reader->lengthInSamples;
    juce::int64 claimedBytes = 0, presentBytes = 0;
    const auto frameBytes = (juce::int64) reader->numChannels * (reader->bitsPerSample / 8);
    if (frameBytes > 0 && WavDataExtent(file, claimedBytes, presentBytes))
        into.presentSamples = juce::jmin(into.claimedSamples, presentBytes / frameBytes);

    into.audio.setSize((int) reader->numChannels, (int) into.presentSamples);
    if (into.presentSamples > 0 && !reader->read(&into.audio, 0, (int) into.presentSamples, 0, true, true))
        return "cannot read " + name + ": the file is damaged";
    return std::nullopt;
}
