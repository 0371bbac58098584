#pragma once

#include "ContainerBytes.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>

/**
    What the audio readers do not say about a file: that it holds less than
    it promises. A file cut short (a recording stopped by a crash, a copy or
    a download that did not finish) still opens, and the readers fill what
    is missing with silence without a word, or give up on it as "not audio".
    Each format says in its own way what it promises: a WAV file's data size,
    an AIFF file's frame count, FLAC's STREAMINFO and an MP3's Xing or Info
    frame (checked by reading where they say the audio ends), and an Ogg
    stream (Vorbis, Opus) its end-of-stream page. The render tool refuses such
    a file; the Standalone program plays what it holds and says so.
*/
namespace AudioFileCheck
{
struct Extent
{
    juce::int64 present = 0; // sample frames the file really holds
    juce::int64 claimed = 0; // sample frames its header or stream info promises
    bool brokenOff = false;  // a stream that stops without its end (Ogg): how much it promised is not known

    bool Truncated() const { return brokenOff || present < claimed; }
};

/** A plain RIFF WAV file's data, in frames of `reader`'s layout, as its header promises it and as the file
    holds it; nothing for other files. */
std::optional<Extent> WavSamples(const juce::File& file, const juce::AudioFormatReader& reader);
/** The same for an AIFF or AIFF-C file: its COMM chunk's frames against its SSND chunk's data. */
std::optional<Extent> AiffSamples(const juce::File& file, const juce::AudioFormatReader& reader);
/** The same for the long formats, whose headers count 64 bits (RF64's ds64 chunk, Wave64's and CAF's chunk
    sizes), where the samples are stored plain (`frameBytes` a frame). */
std::optional<Extent> Rf64Samples(const juce::File& file, int frameBytes);
std::optional<Extent> Wave64Samples(const juce::File& file, int frameBytes);
std::optional<Extent> CafSamples(const juce::File& file, int frameBytes);
/** A CAF file's data chunk: where its bytes start, what its size claims and what the file holds of them. */
std::optional<ContainerBytes::Chunk> CafDataSize(const juce::File& file);
/** An Ogg file page by page (ContainerBytes::OggPages): where its last whole page with a sound checksum ends,
    whether the stream breaks off (the file ends inside a page, or its last page does not end the stream),
    and where it is damaged (a page whose checksum fails with more of the stream after it): the granule
    position, in samples of the stream, of the last sound page before it. */
struct OggWalk
{
    bool ogg = false, brokenOff = false;
    juce::int64 wholeEnd = 0;
    std::optional<juce::int64> damagedAt;
    std::optional<juce::int64> claims; // where the damage is a page claiming more samples than pages hold
};
OggWalk WalkOgg(const juce::File& file);
/** "file is damaged at 0:01.2 (a page of its stream fails its checksum)", or (`claims`) "(a page after it
    claims 1099511627776 samples)". */
juce::String DamageMessage(double seconds, std::optional<juce::int64> claims = std::nullopt);
/** "file is damaged at 0:01.2 (it cannot be decoded from there)": the decoder stopped with bytes to come. */
juce::String UndecodableMessage(double seconds);
/** For an Ogg file whose stream breaks off (the file ends inside a page, or its last page does not end the
    stream): where its last whole page ends, in bytes. Nothing for a whole Ogg file, or any other file. */
std::optional<juce::int64> OggBreak(const juce::File& file);
/** Whether an MP3 file's first frame is a Xing, Info or VBRI frame: the only place an MP3 stream says how long
    it is. Without one, the decoder's length is a guess from the file's size (its tags included). */
bool Mp3CountsItsFrames(const juce::File& file);
/** For a file whose stream info gives its length (FLAC, MP3, Ogg): how much of it can be read, found by reading
    where the audio should end, and only if that fails, by halving the distance to what can be read; with
    `byteLimit` at 0 or more, as if the file ended there. */
Extent ReadableSamples(const juce::File& file, juce::int64 claimed, juce::int64 byteLimit = -1);

/** What is wrong with a RIFF WAV file's fmt chunk where no encoder writes such a header (7 bits per sample
    in 2-byte frames, no channels, a rate of 0): a reader would read it as something it is not. Nothing for a
    sound header, or another file. */
std::optional<juce::String> WavHeaderProblem(const juce::File& file);

/** "file is truncated (14 of 144000 samples)"; for a stream that breaks off, "file is truncated (96000
    samples, then its stream breaks off)". */
juce::String TruncationMessage(const Extent& extent);
} // namespace AudioFileCheck
