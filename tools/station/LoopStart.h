#pragma once

#include "LoopRange.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class FileStream;

/**
    The loop's start, ready in advance so that every loop turn and every jump
    into the loop is seamless: the first stretch of audio after the loop's
    start, for the loop's current version, built by the reading thread and
    played by the device callback while the reading thread continues after it.

    Two buffers take turns, so one can be rebuilt (the loop moved) while the
    other is being played. The reading thread never rebuilds the one the
    callback has claimed, and the callback never plays one that is being
    rebuilt: each side stores its own flag, then reads the other's
    (sequentially consistent), so one of them sees the other. Neither waits.
*/
class LoopStart
{
public:
    struct Buffer
    {
        std::vector<float> left, right;
        int frames = 0;
        double requestedSeconds = 0.0; // the loop start it was built for
        double firstSeconds = 0.0;     // the file position of its first frame (the start on the file's grid)
    };

    /** Room for `frames` frames a buffer (allocates: before the reading thread and the callback start). */
    explicit LoopStart(int frames);

    // Reading thread.
    /** Whether the loop's current version still needs its buffer. */
    bool NeedsBuilding(const LoopRange::Range& range) const { return range.on && range.version != builtVersion; }
    /** Renders the start of `range` from `stream` into a buffer the callback is not playing; it is offered
        to the callback only if `trusted` says what was read can be played. */
    void Build(const LoopRange::Range& range, FileStream& stream, const std::function<bool()>& trusted);

    // Device callback.
    /** The buffer for the loop's version `version`, claimed until Release; null if none is ready. */
    const Buffer* Claim(std::uint32_t version);
    /** Lets go of the claimed buffer. */
    void Release() { inUse.store(-1); }

private:
    std::array<Buffer, 2> buffers;
    // The loop version each buffer holds (0: none), and the one the callback has claimed (-1: none).
    std::array<std::atomic<std::uint32_t>, 2> ready{};
    std::atomic<int> inUse{-1};
    const int capacity;
    std::uint32_t builtVersion = 0; // reading thread only
};
