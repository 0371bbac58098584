#pragma once

#include "MusicalTime.h"
#include "Snapshots.h"
#include "TempoMap.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/**
    The Standalone program's musical time, and the play head the effect reads:
    the file's grid (a tempo map, steady or moving, with bar 1 where the music
    starts) and time signature, and for each block the tempo and position in
    quarter notes at its first sample, exact as a DAW gives them. Bars before
    bar 1 count back: 0, -1, and so on.

    Threads. The message thread sets the grid and the time signature; the
    audio thread reports each block's position. A new grid is handed over
    whole through Snapshots, never under a lock: the audio thread takes the
    newest at each block with a few atomic operations and does nothing else
    that could wait or allocate.
*/
class PlayClock : public juce::AudioPlayHead
{
public:
    PlayClock();

    // Message thread.

    /** The grid as it is; the program sets it through ListeningStation::SetGrid, which reserves the effect's
        memory for its slowest tempo first (FileGrid decides what it is: the user's, a tag's, the beat found). */
    void SetGrid(const TempoMap& grid);
    const TempoMap& Grid() const { return grids.Newest(); }
    /** The grid's tempo: a steady grid's own, the mean of a moving one. */
    double GetTempo() const { return Grid().MeanTempo(); }
    /** The grid's slowest tempo, for any thread (the device thread reserves the effect's memory for it). */
    double SlowestTempo() const { return slowestTempo.load(); }
    void SetTimeSignature(MusicalTime::TimeSignature signature);
    MusicalTime::TimeSignature GetTimeSignature() const { return {numerator.load(), denominator.load()}; }
    /** Quarter notes in a bar of the time signature. */
    double QuarterNotesPerBar() const;
    /** Where bar `bar` starts, in seconds (bar 1 at the grid's origin; bars before it count down from 0). */
    double BarStart(juce::int64 bar) const;
    /** The bar holding a time. */
    juce::int64 BarAt(double seconds) const;
    /** Bar and beat (each from 1, bars before bar 1 from 0 down) at a time. */
    std::pair<juce::int64, int> BarAndBeat(double seconds) const;
    /** Seconds from a time to the same place `bars` bars on (back when negative), on the grid. */
    double MoveByBars(double seconds, double bars) const;
    /** The clock live input runs on, in seconds (it moves only while the input is the source). */
    double GetLiveSeconds() const { return shownLiveSeconds.load(); }
    /** Deletes grids the audio thread has let go of (the window's timer calls it). */
    void CollectGarbage() { grids.Collect(); }
    /** Grids not deleted yet: the newest, and the one the audio thread last took if that is another. */
    size_t GridsHeld() const { return grids.Kept(); }

    // Audio thread.

    /** The position of a block whose first sample is `seconds` into the file. */
    void Report(double seconds, bool moving, bool looping, double deviceRate);
    /** Live input: the clock runs on by itself. */
    void RunFree(int numSamples, double deviceRate);

    juce::Optional<PositionInfo> getPosition() const override { return position; }

private:
    Snapshots<TempoMap> grids;
    std::atomic<int> numerator{4}, denominator{4};
    std::atomic<double> shownLiveSeconds{0.0}, slowestTempo{120.0};

    // Audio thread only.
    PositionInfo position;
    double freeRunningSeconds = 0.0;
};
