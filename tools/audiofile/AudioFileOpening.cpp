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
    // An Ogg stream that breaks off is read up to its last whole page: libsndfile finds no length in it
    // (or refuses it) otherwise.
    const auto oggBreak = AudioFileCheck::OggBreak(file);
    juce::String why;
    opening.reader = SndfileReader::Open(file, why, oggBreak.value_or(-1));
    if (opening.reader == nullptr)
    {
        opening.problem = oggBreak ? path + ": " + AudioFileCheck::TruncationMessage({0, 0, true})
                                   : path + ": not an audio file this program reads (" + formats + ")" +
                                         (why.isNotEmpty() ? ": " + why : juce::String());
        return opening;
    }
    const auto& reader = *opening.reader;
    if (reader.lengthInSamples <= 0 || !(reader.sampleRate >= 1000.0 && reader.sampleRate <= 1.0e6) ||
        reader.numChannels < 1)
    {
        opening.problem = oggBreak ? path + ": " + AudioFileCheck::TruncationMessage({0, 0, true})
                                   : path + ": it holds no audio this program can play";
        opening.reader.reset();
        return opening;
    }
    opening.playable = reader.lengthInSamples;
    const auto name = opening.reader->GetFormatName();
    if (oggBreak)
    {
        // Its last whole page's granule position is as much a claim as any stream's length.
        const auto readable = AudioFileCheck::ReadableSamples(file, reader.lengthInSamples, *oggBreak).present;
        opening.extent = AudioFileCheck::Extent{readable, readable, true};
    }
    else if (name == "WAV")
        opening.extent = AudioFileCheck::WavSamples(file, reader);
    else if (name == "AIFF")
        opening.extent = AudioFileCheck::AiffSamples(file, reader);
    else
    {
        // Every other length is the stream's own word (FLAC's STREAMINFO, an MP3's Xing frame, an Ogg stream's
        // last granule position, which a damaged page can make 2^63 - 1): held to what can be read there.
        opening.extent = AudioFileCheck::ReadableSamples(file, reader.lengthInSamples);
        // An MP3 without a frame count promised nothing: the decoder guessed its length from the file's size,
        // tags included. What can be read is all of it, and it is never "cut short".
        if (name == "MP3" && !AudioFileCheck::Mp3CountsItsFrames(file))
            opening.extent->claimed = opening.extent->present;
    }
    if (opening.extent)
        opening.playable = juce::jmin(opening.playable, opening.extent->present);
    return opening;
}
