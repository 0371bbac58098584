#pragma once

#include "BeatTracker.h"
#include "TempoMap.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

/**
    The beat of an audio file: its tempo, first downbeat and every beat, from
    the file's own tags where they give a tempo (only the beats' places are
    then found in the audio), otherwise found in the audio. What the station
    puts its grid on, and what `lumivex --analyse` prints.

    Run reads the whole file once, on the calling thread (the station runs it
    on a thread of its own); it allocates and takes seconds for a long file,
    so never on the audio thread.
*/
struct BeatAnalysis
{
    enum class Source
    {
        tag,
        detected
    };

    Source source = Source::detected;
    /** Quarter notes per minute: the tag's, or the one found (the mean of a moving tempo). Nothing where the
        file has no tag and no beat could be found. */
    std::optional<double> tempo;
    /** Seconds from the start of the file to the first downbeat, where beats were found. */
    std::optional<double> firstDownbeat;
    bool steady = true;
    double drift = 0.0;        // seconds the beats stray from one steady tempo (see BeatFinding)
    std::vector<double> beats; // every beat, in seconds
    int downbeat = 0;          // the index of the first downbeat in `beats`

    /** The grid for the station: one tempo from the first downbeat, or (`moving`, where beats were found) a
        map through the beats. Nothing where there is no tempo. */
    std::optional<TempoMap> Grid(bool moving, int beatsPerBar) const;
    /** One JSON object: tempo, first_downbeat, source, steady, beats. */
    juce::String ToJson() const;

    /** Reports how far the work is (0 to 1); returning false stops it. */
    using Progress = std::function<bool(double)>;
    /** Analyses `file`, read as the programs read every audio file. Nothing if `progress` stopped it or the
        file cannot be read, in which case `problem` says why ("Cannot open ..."). */
    static std::optional<BeatAnalysis> Run(const juce::File& file, int beatsPerBar, const Progress& progress,
                                           juce::String& problem);
    /** The same for samples already in memory (mono), with a tempo from tags where there is one. */
    static BeatAnalysis FromSamples(const float* mono, int count, double sampleRate, std::optional<double> tagTempo,
                                    int beatsPerBar);

    /** How far apart beats may lie from a moving map's tempo segments. */
    static constexpr double mapTolerance = 0.010;

private:
    static BeatAnalysis FromEnvelopes(const Envelopes& envelopes, std::optional<double> tagTempo, int beatsPerBar);
};
