#include "AudioFileOpening.h"

#include <sys/stat.h>

std::optional<juce::String> AudioFileOpening::NotARegularFile(const juce::File& file)
{
    // What the path names, through any symbolic links: only a regular file is read as audio. A named pipe
    // or a device would keep a reader waiting for ever, or reading without end.
    struct stat what
    {
    };
    if (stat(file.getFullPathName().toRawUTF8(), &what) != 0)
        return juce::String("no such file");
    if (S_ISREG(what.st_mode))
        return std::nullopt;
    if (S_ISDIR(what.st_mode))
        return juce::String("is a folder, not an audio file");
    if (S_ISFIFO(what.st_mode))
        return juce::String("is a named pipe (FIFO), not a file: audio is read from regular files only");
    if (S_ISCHR(what.st_mode) || S_ISBLK(what.st_mode))
        return juce::String("is a device, not a file: audio is read from regular files only");
    if (S_ISSOCK(what.st_mode))
        return juce::String("is a socket, not a file: audio is read from regular files only");
    return juce::String("is not a regular file: audio is read from regular files only");
}

AudioFileOpening AudioFileOpening::Open(const juce::File& file)
{
    AudioFileOpening opening;
    const auto path = file.getFullPathName();
    if (const auto notAFile = NotARegularFile(file))
    {
        opening.problem = path + ": " + *notAFile;
        return opening;
    }
    // Too small for any header: said as such, not as a stream that breaks off.
    if (const auto size = file.getSize(); size < minimumBytes)
    {
        opening.problem = path + (size == 0 ? juce::String(": is empty")
                                            : ": is too short to be an audio file (" + juce::String(size) + " bytes)");
        return opening;
    }
    if (const auto header = AudioFileCheck::WavHeaderProblem(file))
    {
        opening.problem = path + ": " + *header;
        return opening;
    }
    // An Ogg stream that breaks off is read up to its last whole page: libsndfile finds no length in it
    // (or refuses it) otherwise.
    const auto ogg = AudioFileCheck::WalkOgg(file);
    const auto oggBreak = ogg.ogg && ogg.brokenOff ? std::optional<juce::int64>(ogg.wholeEnd) : std::nullopt;
    juce::String why;
    opening.reader = SndfileReader::Open(file, why, oggBreak.value_or(-1));
    // libsndfile refuses a CAF file whose data chunk claims more than it holds: read it as saying what it
    // holds, and judge it cut short against what it claimed.
    const auto caf = opening.reader == nullptr ? AudioFileCheck::CafDataSize(file) : std::nullopt;
    if (caf && caf->claimed > caf->present)
    {
        SndfileReader::Patch patch;
        patch.offset = caf->start - 8;
        for (int b = 0; b < 8; ++b)
            patch.bytes[(size_t) b] = (juce::uint8)((juce::uint64) caf->present >> (56 - 8 * b));
        opening.reader = SndfileReader::Open(file, why, -1, patch);
    }
    if (opening.reader == nullptr)
    {
        opening.problem = oggBreak ? path + ": " + AudioFileCheck::TruncationMessage({0, 0, true})
                                   : path + ": " + (why.isEmpty() ? Unrecognised() : why);
        return opening;
    }
    const auto& reader = *opening.reader;
    if (reader.lengthInSamples <= 0 || !(reader.sampleRate >= minimumRate && reader.sampleRate <= maximumRate) ||
        reader.numChannels < 1)
    {
        const auto format = reader.getFormatName();
        opening.problem = oggBreak                 ? path + ": " + AudioFileCheck::TruncationMessage({0, 0, true})
                          : reader.numChannels < 1 ? path + ": its " + format + " header says it has no channels"
                          : !(reader.sampleRate >= minimumRate && reader.sampleRate <= maximumRate)
                              ? path + ": its sample rate, " + juce::String(reader.sampleRate, 0) +
                                    " Hz, is outside the " + juce::String((int) minimumRate) + " Hz to " +
                                    juce::String((int) (maximumRate / 1000.0)) + " kHz this program plays"
                              : path + ": its " + format + " stream holds no audio";
        opening.reader.reset();
        return opening;
    }
    opening.playable = reader.lengthInSamples;
    const auto name = opening.reader->GetFormatName();
    // A granule position counts samples at 48 kHz in Opus, at the stream's rate in Vorbis.
    if (ogg.damagedAt)
    {
        opening.damagedAt = (double) *ogg.damagedAt / (name == "Opus" ? 48000.0 : reader.sampleRate);
        opening.claims = ogg.claims;
        // No more is played than the last sound page holds.
        if (ogg.claims)
            opening.playable = juce::jmin(opening.playable, *ogg.damagedAt);
    }
    if (ogg.claims)
        opening.extent = AudioFileCheck::Extent{*ogg.damagedAt, *ogg.claims};
    else if (oggBreak)
    {
        // Its last whole page's granule position is as much a claim as any stream's length.
        const auto readable = AudioFileCheck::ReadableSamples(file, reader.lengthInSamples, *oggBreak).present;
        opening.extent = AudioFileCheck::Extent{readable, readable, true};
    }
    else if (name == "WAV")
        opening.extent = AudioFileCheck::WavSamples(file, reader);
    else if (name == "AIFF")
        opening.extent = AudioFileCheck::AiffSamples(file, reader);
    else if (name == "RF64")
        opening.extent = AudioFileCheck::Rf64Samples(file, opening.reader->PlainFrameBytes());
    else if (name == "Wave64")
        opening.extent = AudioFileCheck::Wave64Samples(file, opening.reader->PlainFrameBytes());
    else if (name == "CAF")
        opening.extent = AudioFileCheck::CafSamples(file, opening.reader->PlainFrameBytes());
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
    // The long formats in an encoding their headers do not count in frames: what can be read there.
    if (!opening.extent && (name == "RF64" || name == "Wave64" || name == "CAF"))
        opening.extent = AudioFileCheck::ReadableSamples(file, reader.lengthInSamples);
    if (opening.extent)
        opening.playable = juce::jmin(opening.playable, opening.extent->present);
    return opening;
}

juce::String AudioFileOpening::Unrecognised()
{
    return juce::String("not an audio file this program reads (") + formats + ")";
}

std::optional<juce::String> AudioFileOpening::Damage() const
{
    if (damagedAt)
        return AudioFileCheck::DamageMessage(*damagedAt, claims);
    if (Truncated())
        return AudioFileCheck::TruncationMessage(*extent);
    return std::nullopt;
}
