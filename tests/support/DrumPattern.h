#pragma once

#include <string>
#include <vector>

// Drum patterns of known tempo and downbeat, made sample by sample: material for measuring the beat
// analysis, where the truth is known exactly.
namespace testsupport
{
struct DrumPattern
{
    enum class Style
    {
        rock,   // kick on 1 and 3 (and the "and" of 3), snare on 2 and 4, eighth-note hats
        house,  // kick on every beat, clap on 2 and 4, offbeat hats
        breaks, // kick on 1 and the "and" of 3, snare on 2 and 4, eighth-note hats (drum and bass at 174)
        hiphop  // kick on 1, the "and" of 2 and the "and" of 3, snare on 2 and 4, eighth-note hats, a bass note on 1
    };

    Style style = Style::rock;
    double startTempo = 120.0; // quarter notes per minute at the first beat
    double endTempo = 120.0;   // at the last beat: a linear ramp in between (per beat)
    int bars = 16;
    double leadInSeconds = 0.0; // silence before bar 1
    double tailSeconds = 1.0;
    double sampleRate = 44100.0;
    double jitterSeconds = 0.0; // random timing of each hit, uniform within +-jitter (a fixed seed)

    /** Every beat's true time in seconds (four per bar; beat 0 is the first downbeat). */
    std::vector<double> BeatTimes() const;
    /** The audio, mono. */
    std::vector<float> Render() const;
    std::string Name() const;
};
} // namespace testsupport
