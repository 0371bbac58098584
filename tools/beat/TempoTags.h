#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/**
    The tempo a file's own tags give: an ID3v2 "TBPM" frame (MP3), a "BPM"
    comment in a FLAC file's Vorbis comments or an Ogg Vorbis or Opus stream's
    comment header, or the tempo of a WAV file's "acid" chunk. Everything is
    read with bounds checked against what the stream holds; a damaged or
    hostile header gives no tempo, never a crash. A tempo outside 1 to 999
    quarter notes per minute counts as none.
*/
namespace TempoTags
{
std::optional<double> Read(juce::InputStream& stream);
std::optional<double> Read(const juce::File& file);

/** A tag's text as a tempo: "128", " 92.5 ", "120,0"; nothing for anything else. */
std::optional<double> ParseTempo(const juce::String& text);
} // namespace TempoTags
