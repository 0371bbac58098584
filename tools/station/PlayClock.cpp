/*
 * Converts between seconds, bars and quarter notes through the tempo map, and fills the position
 * the play head returns. The conversions read the newest grid on the message thread, while Report
 * takes its own snapshot on the audio thread; the time signature crosses as atomics.
 */
#include "PlayClock.h"

#include <cmath>

PlayClock::PlayClock() : grids(std::make_unique<TempoMap>(TempoMap::Steady(120.0, 0.0)))
{
    // Gives getPosition a tempo and time signature before the first block is reported.
    Report(0.0, false, false, 48000.0);
}

void PlayClock::SetGrid(const TempoMap& grid)
{
    slowestTempo = grid.SlowestTempo();
    grids.Publish(std::make_unique<TempoMap>(grid));
}

void PlayClock::SetTimeSignature(MusicalTime::TimeSignature signature)
{
    if (MusicalTime::IsValidTimeSignature(signature))
    {
        numerator = signature.numerator;
        denominator = signature.denominator;
    }
}

// 6/8 gives 6 * 4 / 8 = 3 quarter notes.
double PlayClock::QuarterNotesPerBar() const { return numerator.load() * 4.0 / denominator.load(); }

double PlayClock::BarStart(juce::int64 bar) const
{
    return Grid().SecondsAt((double) (bar - 1) * QuarterNotesPerBar());
}

juce::int64 PlayClock::BarAt(double seconds) const
{
    // A hair past a bar line counts as in the new bar, whatever rounding did to the position.
    return (juce::int64) std::floor(Grid().BeatAt(seconds) / QuarterNotesPerBar() + 1e-9) + 1;
}

std::pair<juce::int64, int> PlayClock::BarAndBeat(double seconds) const
{
    const double beatQuarters = 4.0 / denominator.load();
    const auto beats = (juce::int64) std::floor(Grid().BeatAt(seconds) / beatQuarters + 1e-9);
    const juce::int64 perBar = numerator.load();
    // Rounds down for negative beats, where plain division would go towards zero: in 4/4, `beats`
    // -1 gives `bar` -1, returned as bar 0, beat 4.
    const juce::int64 bar = beats >= 0 ? beats / perBar : -((-beats + perBar - 1) / perBar);
    return {bar + 1, (int) (beats - bar * perBar) + 1};
}

double PlayClock::MoveByBars(double seconds, double bars) const
{
    const auto& grid = Grid();
    return grid.SecondsAt(grid.BeatAt(seconds) + bars * QuarterNotesPerBar());
}

void PlayClock::Report(double seconds, bool moving, bool looping, double deviceRate)
{
    // Taken once, so tempo and beat come from the same grid.
    const auto& grid = grids.Take();
    position.setBpm(grid.TempoAt(seconds));
    position.setTimeSignature(juce::AudioPlayHead::TimeSignature{numerator.load(), denominator.load()});
    position.setPpqPosition(grid.BeatAt(seconds));
    position.setTimeInSeconds(seconds);
    position.setTimeInSamples((juce::int64) std::llround(seconds * deviceRate));
    position.setIsPlaying(moving);
    position.setIsLooping(looping);
}

void PlayClock::RunFree(int numSamples, double deviceRate)
{
    // Reported before the counter moves, because the position belongs to the block's first sample.
    Report(freeRunningSeconds, true, false, deviceRate);
    freeRunningSeconds += numSamples / deviceRate;
    shownLiveSeconds.store(freeRunningSeconds, std::memory_order_relaxed);
}
