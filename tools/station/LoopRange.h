#pragma once

#include <atomic>
#include <cstdint>

/**
    The player's loop as the message thread last set it, read by the device
    callback and the reading thread without a lock. A write stores the range
    between two steps of a sequence number (odd while under way); a reader
    that sees the sequence move has read a torn range.
*/
class LoopRange
{
public:
    struct Range
    {
        double start = 0.0, end = 0.0;
        bool on = false;
        std::uint32_t version = 0;
    };

    /** Message thread only. */
    void Write(double start, double end, bool on);

    /** A consistent copy, for threads that may wait (it retries while a write is under way). */
    Range Read() const;

    /** For the audio thread, which must not wait: the range if it read whole, else `lastGood` (the
        message thread is between its stores; the next callback reads the new range). */
    Range ReadWithoutWaiting(const Range& lastGood) const
    {
        Range range;
        return TryRead(range) ? range : lastGood;
    }

private:
    bool TryRead(Range& range) const;

    std::atomic<std::uint32_t> sequence{0};
    std::atomic<double> startSeconds{0.0}, endSeconds{0.0};
    std::atomic<bool> looping{false};
};
