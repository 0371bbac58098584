#pragma once

#include <algorithm>

/**
    The player's fades: every seek, pause, start, jump into a new loop and
    change of file fades out the audio that was playing and fades the new
    audio in, over a few milliseconds, instead of cutting from one sample
    to the next (a click as loud as the music). Loop turns are not faded:
    they are seamless by design.

    The gain moves linearly towards 1 while the player should sound and
    towards 0 otherwise; the player takes up a change only once the gain has
    reached 0, and plays only as many frames of the old audio as its fade
    needs.
*/
class TransportFade
{
public:
    /** A fade of `frames` frames each way. */
    void SetLength(int frames)
    {
        const bool full = level >= length;
        length = std::max(1, frames);
        level = full ? length : std::min(level, length);
    }

    bool Silent() const { return level <= 0; }

    /** Frames of the current audio still to play while fading out, or `wanted` while it should sound. */
    int FramesToPlay(bool shouldSound, int wanted) const { return shouldSound ? wanted : std::min(wanted, level); }

    /** Applies the fade to `frames` frames of both channels, moving towards full or silent. */
    void Apply(float* left, float* right, int frames, bool shouldSound)
    {
        // Whole steps of a counter, so that a fade ends exactly silent or exactly full.
        for (int i = 0; i < frames && (shouldSound ? level < length : level > 0); ++i)
        {
            level += shouldSound ? 1 : -1;
            const float gain = (float) level / (float) length;
            left[i] *= gain;
            right[i] *= gain;
        }
    }

    /** Straight to silence (nothing was playing). */
    void Reset() { level = 0; }

private:
    int level = 0, length = 240;
};
