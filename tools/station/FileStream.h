#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>

struct soxr;

/**
    A file played forward from a position at the device's rate: read from the
    reader in pieces and, where the file's rate differs from the device's,
    resampled with soxr at its very high quality (linear phase, flat to 91 %
    of the lower Nyquist frequency; its 28-bit precision puts images and
    aliases about 169 dB down).

    Started at a position, it first runs through a stretch of the file before
    it (the pre-roll) and drops what that gives, so that its first frame is
    the one a stream playing since the file's start would give there: a loop
    starts the same way at every turn, and a stream started at a position and
    skipped ahead continues exactly where another one stopped. Equal rates
    copy the file's samples as they are.

    Not thread-safe: the player's reading thread owns it.
*/
class FileStream
{
public:
    /** `lengthInSamples` may be shorter than the reader's (a truncated file plays what it holds). */
    FileStream(juce::AudioFormatReader& reader, juce::int64 lengthInSamples, double deviceRate);
    ~FileStream();
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    /** Starts at `seconds` into the file (rounded to the file's nearest sample). */
    void Start(double seconds);
    /** Computes and drops the next `frames` frames. */
    void Skip(int frames);
    /** The next frames into `left` and `right`; fewer than asked only at the end of the file. */
    int Render(float* left, float* right, int frames);

    /** File position, in seconds, of the next frame Render gives. */
    double NextSeconds() const { return startSeconds + (double) produced / deviceRate; }
    bool Finished() const { return produced >= total; }
    bool Resamples() const { return resampler != nullptr; }

private:
    int Resample(float* left, float* right, int frames);
    void ReadInput(juce::int64 from, int frames);

    juce::AudioFormatReader& reader;
    const juce::int64 length;
    const double fileRate, deviceRate;
    soxr* resampler = nullptr;
    // Input frames read before the start, and output frames they give (dropped).
    juce::int64 prerollInput = 0, prerollOutput = 0;

    double startSeconds = 0.0;
    juce::int64 produced = 0, total = 0; // output frames given since Start, and how many the file has from there
    juce::int64 readPosition = 0;        // next input frame to read (may be negative during the pre-roll)
    juce::AudioBuffer<float> input{2, 0}, scratch{2, 0};
    int inputOffset = 0, inputLeft = 0;
};
