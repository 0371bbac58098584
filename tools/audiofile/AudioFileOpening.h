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

    bool Truncated() const { return extent && extent->Truncated(); }

    /** The formats read, for messages and the command lines' help. */
    static constexpr const char* formats = "WAV, AIFF, FLAC, MP3, Ogg Vorbis or Opus";

    static AudioFileOpening Open(const juce::File& file);
};
