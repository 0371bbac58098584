#pragma once

#include "BeatTracker.h"
#include "TempoMap.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

/**
    The beat of an audio file: its tempo, metre, bar lines and every beat,
    from the file's own tags where they give a tempo (only the beats' places
    are then found in the audio), otherwise found in the audio. What the
    station puts its grid on, and what `lumivex --analyse` prints.

    Run reads the whole file once, on the calling thread (the station runs it
    on a thread of its own); it allocates and takes a fraction of a second per
    minute of audio, so never on the audio thread.
*/
struct BeatAnalysis
{
    enum class Source
    {
        tag,
        found
    };

    Source source = Source::found;
    /** Quarter notes per minute: the tag's, or the one found (the mean of a moving tempo). Nothing where the
        file has no tag and no beat could be found. */
    std::optional<double> tempo;
    /** What the audio gave: nothing where no beat could be found in it. */
    std::optional<BeatFinding> found;
    /** Analysed from a file cut short or damaged (what it held), as `allowTruncated` let it. */
    bool truncated = false;

    std::optional<double> FirstDownbeat() const;
    /** One tempo holds the whole file; nothing where there is no beat. */
    std::optional<bool> Steady() const;
    /** The grid for the station: one tempo from the first downbeat, or (`moving`, where beats were found) a
        map through the beats. Nothing where there is no tempo. */
    std::optional<TempoMap> Grid(bool moving) const;
    /** The same for one of the found readings' alternatives (see BeatFinding::alternatives). */
    std::optional<TempoMap> AlternativeGrid(std::size_t index, bool moving) const;
    /** One JSON object: tempo, first_downbeat, source, steady, beats, time_signature, downbeats, confidence,
        truncated where the file was, and tempo_map where the tempo moves. */
    juce::String ToJson() const;

    /** Reports how far the work is (0 to 1); returning false stops it. */
    using Progress = std::function<bool(double)>;
    /** Analyses `file`, read as the programs read every audio file; `signature`: the user's, else the metre
        is found. Nothing if `progress` stopped it or the file cannot be read, in which case `problem` says
        why ("Cannot open ...", or that it is cut short, damaged, changed or gone while it was read). A file
        cut short or damaged is analysed for what it holds only where `allowTruncated` says so. */
    static std::optional<BeatAnalysis> Run(const juce::File& file, std::optional<MusicalTime::TimeSignature> signature,
                                           const Progress& progress, juce::String& problem,
                                           BeatExplanation* explanation = nullptr, bool allowTruncated = false);
    /** The same for samples already in memory (mono), with a tempo from tags where there is one. */
    static BeatAnalysis FromSamples(const float* mono, int count, double sampleRate, std::optional<double> tagTempo,
                                    std::optional<MusicalTime::TimeSignature> signature = std::nullopt);

    /** How far apart beats may lie from a moving map's tempo segments. */
    static constexpr double mapTolerance = 0.010;

private:
    static BeatAnalysis FromEnvelopes(const Envelopes& envelopes, std::optional<double> tagTempo,
                                      std::optional<MusicalTime::TimeSignature> signature,
                                      BeatExplanation* explanation = nullptr);
    static std::optional<TempoMap> GridOf(const BeatFinding& finding, double tempo, bool moving);
};
