#pragma once

#include "FileIdentity.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

struct sf_private_tag;

/**
    Audio files read through libsndfile: WAV, AIFF, FLAC, Ogg Vorbis, Opus, and
    MP3 through mpg123, whose seeks land on the very sample asked for (JUCE's own
    MP3 reader starts a read at a new position up to one MP3 frame, 1152
    samples, early, so every loop turn of an MP3 file slipped). The one reader
    of the programs that read files: the Standalone program and the render
    tool.

    Samples come as floats; integer files are scaled by a power of two (a
    16-bit sample by 1/32768), as JUCE's readers scale them, so a WAV file
    gives the same floats through either.

    The file is read through a descriptor of the reader's own, so a file
    deleted or moved while open stays readable as it was, and a file written
    over in place is noticed (ContentChanged). The reader can also see a file
    as ending earlier than it does (an Ogg stream cut mid-page is read up to
    its last whole page), and a FLAC stream as ending at a frame whose
    checksum fails (libFLAC would put silence there). Decoders keep quiet: MP3's mpg123 would otherwise
    print its warnings about damaged streams.

    Not thread-safe: one thread reads through one reader at a time.
*/
class SndfileReader : public juce::AudioFormatReader
{
public:
    /** Eight bytes of the file seen as others: a header's size set to what a file cut short holds. */
    struct Patch
    {
        juce::int64 offset = -1;
        std::array<juce::uint8, 8> bytes{};
    };

    /** The reader, or nothing with the reason in `problem` (libsndfile's words). With `byteLimit` at 0 or
        more, the file is read as if it ended there; with a `patch`, as if it held those bytes there. */
    static std::unique_ptr<SndfileReader> Open(const juce::File& file, juce::String& problem, juce::int64 byteLimit,
                                               const Patch& patch);
    static std::unique_ptr<SndfileReader> Open(const juce::File& file, juce::String& problem,
                                               juce::int64 byteLimit = -1)
    {
        return Open(file, problem, byteLimit, Patch{});
    }
    ~SndfileReader() override;

    /** The first frame a read could not deliver (the data ended, or the decoder stopped with an error), or
        nothing while every read has. */
    std::optional<juce::int64> FirstUnreadable() const;
    /** Whether the file's content changed on disk since it was opened (written over in place: reads may mix
        the old file and the new). A file deleted, moved or replaced by another of its name is no change to
        the one this reader holds open. */
    bool ContentChanged() const;
    /** The file as it was when opened. */
    const FileIdentity& Opened() const { return opened; }

    /** "WAV", "FLAC", "MP3"...: the container or codec libsndfile found. */
    juce::String GetFormatName() const { return format; }
    /** Whether the file holds floating-point samples, or a lossy code that decodes to them (MP3, Vorbis,
        Opus), rather than integers. (The reader gives floats either way.) */
    bool HoldsFloats() const { return floats; }
    /** The bytes a frame takes in the file where its samples are stored plain (integers or floats), else 0 (a
        compressed or companded encoding). */
    int PlainFrameBytes() const { return plainFrameBytes; }

    bool readSamples(int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                     juce::int64 startSampleInFile, int numSamples) override;

    struct Source;

private:
    SndfileReader(std::unique_ptr<Source> source, sf_private_tag* handle, int channels, juce::int64 frames, int rate,
                  int formatCode);

    std::unique_ptr<Source> source;
    FileIdentity opened;
    sf_private_tag* handle;
    juce::String format;
    bool floats = false;
    bool checksFrames = false; // a decoding error is damage: the stream's frames carry checksums
    int plainFrameBytes = 0;
    juce::int64 position = 0; // the frame the next read without a seek gives
    juce::int64 firstUnreadable = -1;
    std::vector<float> interleaved;
};
