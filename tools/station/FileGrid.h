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
    The grid of the open file and where it came from. When a file opens, a
    thread of its own reads it: first its content's key, under which a grid
    the user corrected is remembered (see GridMemory), then its beat (see
    BeatAnalysis). The grid is, in this order of precedence: the command
    line's --bpm and --downbeat; the user's remembered correction; the tempo
    of the file's tags with the beats found for it; the beats found in the
    audio (steady or moving, as their spread says); until then, or where no
    beat is found, a steady tempo from the file's start.

    The user corrects it as in DJ programs: a typed or tapped tempo, halve and
    double, a nudge by milliseconds or by a beat, bar 1 at the play head, and
    steady or moving. Each correction is the user's grid for that file, and
    is remembered at once.

    Message thread only, except the analysis thread it owns; a new grid goes
    to `apply` (the station, which reserves the effect's memory and hands it
    to the play clock).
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
    };

    /** `tempo`: the grid's tempo until a file gives one (the last one used). */
    FileGrid(GridMemory& memory, std::function<void(const TempoMap&)> apply, double tempo = 120.0);
    ~FileGrid();

    /** A file has opened: its analysis starts on a thread of its own. `beatsPerBar` for the downbeat. */
    void Open(const juce::File& file, int beatsPerBar, Overrides overrides = {});
    /** The same, done before it returns (the command line's --loop needs the grid before the window). */
    void OpenAndWait(const juce::File& file, int beatsPerBar, Overrides overrides = {});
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
    Source GetSource() const { return source; }
    /** "128.0 (found)", "100.0 (tag)", "97.0 (yours)". */
    juce::String Describe() const;
    /** What the strip says of the analysis: its progress, what it found, or that it found no beat. */
    juce::String Status() const { return status; }
    /** The beats were found, so a moving map can be made. */
    bool CanMove() const { return analysis.has_value() && analysis->found && analysis->found->beats.size() >= 2; }
    bool IsMoving() const { return !grid.IsSteady(); }
    const std::optional<BeatAnalysis>& Analysis() const { return analysis; }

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

    /** Stops the analysis (the program closes, or another file opens). */
    void Stop();

private:
    void StartWork(const juce::File& file, int beatsPerBar, bool wait);
    void Work(juce::File file, int beatsPerBar, bool keyOnly);
    void Use(const TempoMap& map, Source from);
    void Correct(const TempoMap& map);
    TempoMap WithOverrides(TempoMap map) const;

    GridMemory& memory;
    std::function<void(const TempoMap&)> apply;
    TempoMap grid = TempoMap::Steady(120.0, 0.0);
    Source source = Source::none;
    Overrides overrides;
    int beatsPerBar = 4;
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
