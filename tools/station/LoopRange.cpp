/*
 * Publishes the loop range through relaxed atomics ordered by two fences, so a reader can detect
 * and discard a mix of old and new values.
 */
#include "LoopRange.h"

void LoopRange::Write(double start, double end, bool on)
{
    const auto before = sequence.load(std::memory_order_relaxed);
    sequence.store(before + 1, std::memory_order_relaxed);
    // Keeps the odd number ahead of the values: a reader that picks up a new start then also finds
    // the sequence moved.
    std::atomic_thread_fence(std::memory_order_release);
    startSeconds.store(start, std::memory_order_relaxed);
    endSeconds.store(end, std::memory_order_relaxed);
    looping.store(on, std::memory_order_relaxed);
    sequence.store(before + 2, std::memory_order_release);
}

bool LoopRange::TryRead(Range& range) const
{
    const auto before = sequence.load(std::memory_order_acquire);
    range.start = startSeconds.load(std::memory_order_relaxed);
    range.end = endSeconds.load(std::memory_order_relaxed);
    range.on = looping.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if ((before & 1u) != 0 || sequence.load(std::memory_order_relaxed) != before)
        return false;
    // A write adds 2, so the first one (0 to 2) gives version 1.
    range.version = before / 2;
    return true;
}

LoopRange::Range LoopRange::Read() const
{
    Range range;
    while (!TryRead(range))
    {
    }
    return range;
}
