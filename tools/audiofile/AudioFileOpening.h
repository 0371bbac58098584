#pragma once

#include "AudioFileCheck.h"
#include "SndfileReader.h"

#include <memory>

/**
    An audio file opened for reading as the programs open every file: through
    libsndfile, with what the reader does not say (a file cut short, in every
    format), and a message that names the whole path and what is wrong when
    it cannot be opened.
*/
struct AudioFileOpening
{
    std::unique_ptr<SndfileReader> reader;
    juce::int64 playable = 0;                     // frames to use: a file cut short holds fewer than it promises
    std::optional<AudioFileCheck::Extent> extent; // where a format says how much it holds
    juce::String problem;                         // why there is no reader: "/a/b.wav: no such file"
    std::optional<double> damagedAt;              // seconds: where a stream's damage begins (Ogg's checksums)
    std::optional<juce::int64> claims;            // the samples a damaged page claims, where that is the damage

    bool Truncated() const { return extent && extent->Truncated(); }
    /** What is wrong with what it holds, for a message: cut short or damaged; nothing for a sound file. */
    std::optional<juce::String> Damage() const;

    /** The formats read, for messages and the command lines' help. */
    static constexpr const char* formats = "WAV, RF64, Wave64, AIFF, CAF, FLAC, MP3, Ogg Vorbis or Opus";
    /** Their file names, for a file chooser. */
    static constexpr const char* patterns = "*.wav;*.rf64;*.w64;*.aif;*.aiff;*.caf;*.flac;*.mp3;*.ogg;*.oga;*.opus";
    /** The rates played, and the fewest bytes any of the formats' headers take. */
    static constexpr double minimumRate = 1000.0, maximumRate = 1.0e6;
    static constexpr juce::int64 minimumBytes = 12;

    static AudioFileOpening Open(const juce::File& file);
    /** Why a path is not read as audio (it names a folder, a named pipe, a device, nothing), or nothing for a
        regular file (or a link to one). Every program checks it before anything reads the path. */
    static std::optional<juce::String> NotARegularFile(const juce::File& file);
    /** "not an audio file this program reads (WAV, ...)". */
    static juce::String Unrecognised();
};
