/*
 * Checks a path in stages and stops at the first failure, leaving a message in problem and no
 * reader. A file that passes gets a reader and the number of frames to play, which for a WAV file
 * may be lower than the reader's length.
 */
#include "AudioFileOpening.h"

AudioFileOpening AudioFileOpening::Open(const juce::File& file)
{
    AudioFileOpening opening;
    const auto path = file.getFullPathName();
    if (file.isDirectory())
    {
        opening.problem = path + ": is a folder, not an audio file";
        return opening;
    }
    if (!file.existsAsFile())
    {
        opening.problem = path + ": no such file";
        return opening;
    }
    juce::String why;
    opening.reader = SndfileReader::Open(file, why);
    if (opening.reader == nullptr)
    {
        opening.problem = path + ": not an audio file this program reads (" + formats + ")" +
                          (why.isNotEmpty() ? ": " + why : juce::String());
        return opening;
    }
    const auto& reader = *opening.reader;
    if (reader.lengthInSamples <= 0 || !(reader.sampleRate >= 1000.0 && reader.sampleRate <= 1.0e6) ||
        reader.numChannels < 1)
    {
        opening.problem = path + ": it holds no audio this program can play";
        opening.reader.reset();
        return opening;
    }
    // If the reader reports 144000 frames but the WAV data holds 14, playable becomes 14; without
    // an extent the reader's length stands.
    opening.playable = reader.lengthInSamples;
    opening.wavExtent = AudioFileCheck::WavSamples(file, reader);
    if (opening.wavExtent)
        opening.playable = juce::jmin(opening.playable, opening.wavExtent->present);
    return opening;
}
