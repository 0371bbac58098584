#pragma once

#include "BeatAnalysis.h"
#include "GridMemory.h"
#include "TempoMap.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

/**
    The grid of the open file (its tempo map and time signature) and where it
    came from. When a file opens, a thread of its own reads it: first its
    content's key, under which a grid the user corrected is remembered (see
    GridMemory), then its beat (see BeatAnalysis). The grid is, in this order
    of precedence: the command line's --bpm, --downbeat and --time-signature;
    the user's remembered correction; the tempo of the file's tags with the
    beats found for it; the beats and metre found in the audio (steady or
    moving, as the music says); until then, or where no beat is found, a
    steady tempo from the file's start in the signature last used.

    The user corrects it as in DJ programs: a typed or tapped tempo, halve and
    double, a nudge by milliseconds or by a beat, bar 1 at the play head,
    steady or moving, the time signature, and the analysis's next likeliest
    reading (the other metrical level, the off-beats). Each correction is the
    user's grid for that file, and is remembered at once. A beat counts as
    MusicalTime::BeatsPerBar says: a dotted quarter in 6/8.

    Message thread only, except the analysis thread it owns; a new grid goes
    to `apply` (the station, which reserves the effect's memory and hands it
    and the signature to the play clock).
*/
class FileGrid
{
public:
    enum class Source
    {
        none,  // no file, or no beat found: a tempo from the file's start
        found, // found in the audio
        tag,   // the file's tags give the tempo
        yours  // the user's: corrected, typed, or given on the command line
    };

    struct Overrides
    {
        std::optional<double> tempo;
        std::optional<double> downbeat; // seconds
        std::optional<MusicalTime::TimeSignature> signature;
    };

    using Apply = std::function<void(const TempoMap&, MusicalTime::TimeSignature)>;
    /** `tempo` and `signature`: the grid's until a file gives them (the last ones used). */
    FileGrid(GridMemory& memory, Apply apply, double tempo = 120.0, MusicalTime::TimeSignature signature = {});
    ~FileGrid();

    /** A file has opened: its analysis starts on a thread of its own. */
    void Open(const juce::File& file, Overrides overrides = {});
    /** The same, done before it returns (the command line's --loop needs the grid before the window). */
    void OpenAndWait(const juce::File& file, Overrides overrides = {});
    /** The file was written over (a new bounce) and read again: the grid stays as it is, and a grid of the
        user's is kept for the new content too. */
    void Reloaded(const juce::File& file);
    /** Takes what the analysis thread has finished; true if the grid or what is shown of it changed. */
    bool Poll();
    /** How far the analysis is (0 to 1), or nothing when none runs. */
    std::optional<double> Progress() const;
    /** Whether the analysis has ended (or there is no file). */
    bool Settled() const { return !running; }

    const TempoMap& Grid() const { return grid; }
    MusicalTime::TimeSignature Signature() const { return signature; }
    Source GetSource() const { return source; }
    /** "128.0 (found)", "100.0 (tag)", "97.0 (yours)". */
    juce::String Describe() const;
    /** What the strip says of the analysis: its progress, what it found and why it is steady or moving, that
        it is unsure, or that it found no beat. */
    juce::String Status() const { return status; }
    /** What the user should know of the kept grids since last asked (one found damaged), or empty. */
    juce::String TakeNotice() { return memory.TakeNotice(); }
    /** The beats were found, so a moving map can be made. */
    bool CanMove() const { return analysis.has_value() && analysis->found && analysis->found->beats.size() >= 2; }
    bool IsMoving() const { return !grid.IsSteady(); }
    const std::optional<BeatAnalysis>& Analysis() const { return analysis; }
    /** The analysis is not sure of what it found: the strip says to check the grid. */
    bool Unsure() const;
    /** What NextReading would give ("half the tempo", "the off-beats", "the reading found"), or nothing
        where the analysis has no other reading. */
    std::optional<juce::String> NextReadingName() const;

    // The user's corrections.

    /** A steady tempo, bar 1 staying put (MusicalTime's limits; else refused). */
    bool SetTempo(double quarterNotesPerMinute);
    /** A tap at `seconds` (any steady clock): from the second on, the tempo of the taps so far, restarted
        after a pause of two seconds. */
    void Tap(double seconds);
    void Halve();
    void Double();
    /** The grid later (earlier when negative) by `seconds`. */
    void Nudge(double seconds);
    /** Bar lines `beats` beats later (earlier when negative); the beats stay where they are. */
    void NudgeBeats(int beats);
    /** Bar 1 at a time: the beat nearest to it moves there and becomes the first of bar 1. */
    void BarOneAt(double seconds);
    /** A map through the beats found, or one tempo through them. */
    void SetMoving(bool moving);
    /** The time signature: bar 1 stays, the bar lines follow the new bar's length. */
    void SetSignature(MusicalTime::TimeSignature signature);
    /** The analysis's next likeliest reading, and after the last of them the one found first again. */
    void NextReading();

    /** Stops the analysis (the program closes, or another file opens). */
    void Stop();

private:
    void StartWork(const juce::File& file, bool wait);
    void Work(juce::File file, bool keyOnly);
    void Use(const TempoMap& map, MusicalTime::TimeSignature metre, Source from);
    void Correct(const TempoMap& map, MusicalTime::TimeSignature metre);
    void Correct(const TempoMap& map) { Correct(map, signature); }
    TempoMap WithOverrides(TempoMap map) const;
    /** The reading shown: 0 the one found, then the alternatives in order. */
    const BeatFinding* Reading(std::size_t index) const;
    double QuartersPerBeat() const { return MusicalTime::QuarterNotesPerBeat(signature); }

    GridMemory& memory;
    Apply apply;
    TempoMap grid = TempoMap::Steady(120.0, 0.0);
    MusicalTime::TimeSignature signature;
    Source source = Source::none;
    Overrides overrides;
    std::size_t reading = 0;
    std::optional<BeatAnalysis> analysis;
    juce::String key, status;
    bool keyTaken = false, running = false;
    bool usersOwn = false; // remembered or corrected: what the analysis finds does not replace it
    std::vector<double> taps;

    // Between the analysis thread and the message thread.
    std::thread worker;
    std::atomic<bool> stop{false};
    std::atomic<double> progress{0.0};
    mutable std::mutex lock;
    std::optional<juce::String> foundKey;
    std::optional<BeatAnalysis> foundAnalysis;
    juce::String problem;
    bool workDone = false;
};
