#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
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

    Not thread-safe: one thread reads through one reader at a time.
*/
class SndfileReader : public juce::AudioFormatReader
{
public:
    /** The reader, or nothing with the reason in `problem` (libsndfile's words). */
    static std::unique_ptr<SndfileReader> Open(const juce::File& file, juce::String& problem);
    ~SndfileReader() override;

    /** "WAV", "FLAC", "MP3"...: the container or codec libsndfile found. */
    juce::String GetFormatName() const { return format; }
    /** Whether the file holds floating-point samples, or a lossy code that decodes to them (MP3, Vorbis,
        Opus), rather than integers. (The reader gives floats either way.) */
    bool HoldsFloats() const { return floats; }

    bool readSamples(int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                     juce::int64 startSampleInFile, int numSamples) override;

private:
    SndfileReader(sf_private_tag* handle, int channels, juce::int64 frames, int rate, int formatCode);

    sf_private_tag* handle;
    juce::String format;
    bool floats = false;
    juce::int64 position = 0; // the frame the next read without a seek gives
    std::vector<float> interleaved;
};
