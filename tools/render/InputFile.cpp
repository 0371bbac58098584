#include "InputFile.h"

#include "AudioFileCheck.h"

#include <limits>

std::optional<juce::String> InputFile::Read(const juce::File& file, InputFile& into)
{
    const auto name = file.getFullPathName();
    if (!file.existsAsFile())
        return "cannot read " + name + ": no such file";
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr)
        return "cannot read " + name + ": not a WAV, AIFF, FLAC or MP3 file";
    if (reader->lengthInSamples <= 0 || reader->lengthInSamples > std::numeric_limits<int>::max() ||
        reader->numChannels < 1 || reader->sampleRate <= 0.0)
        return "cannot read " + name + ": empty or unsupported layout";

    into.sampleRate = reader->sampleRate;
    into.bitsPerSample = reader->bitsPerSample;
    into.floatingPoint = reader->usesFloatingPointData;
    into.claimedSamples = reader->lengthInSamples;
    into.presentSamples = reader->lengthInSamples;
    if (const auto extent = AudioFileCheck::WavSamples(file, *reader))
        into.presentSamples = extent->present;

    into.audio.setSize((int) reader->numChannels, (int) into.presentSamples);
    if (into.presentSamples > 0 && !reader->read(&into.audio, 0, (int) into.presentSamples, 0, true, true))
        return "cannot read " + name + ": the file is damaged";
    return std::nullopt;
}
