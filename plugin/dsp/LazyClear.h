#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

/**
    Clears a stereo buffer in constant time. After Clear() every chunk of
    `chunkSize` samples reads as zero, but is zeroed for real only when it is
    first written or read: a stamp per chunk says whether it holds data written
    since the last clear. A restart of the slowed playback clears both capture
    buffers, megabytes at a long block; done at once, that made the callbacks
    of a tempo ramp late by tens of milliseconds.

    Writers call BeforeWrite before each sample they write, readers
    MakeReadable before each range they read; the work is the chunks they
    reach, at most two chunks more than the samples written or read.
*/
class LazyClear
{
public:
    static constexpr int chunkShift = 6;
    static constexpr int chunkSize = 1 << chunkShift;

    /** Stamps for buffers of up to `capacity` samples, all older than any clear. Throws std::bad_alloc. */
    static std::vector<uint64_t> MakeStamps(int capacity)
    {
        return std::vector<uint64_t>(((size_t) capacity + chunkSize - 1) >> chunkShift, 0);
    }

    /** Takes other stamps (for a buffer of another capacity); a Clear must follow. */
    void SwapStamps(std::vector<uint64_t>& other) noexcept { stamps.swap(other); }

    /** The buffer, now `newLength` samples per channel, reads as zero from here on. */
    void Clear(int newLength) noexcept
    {
        ++generation; // 64 bits: a clear per microsecond would take half a million years to wrap
        length = newLength;
        written = false;
    }

    /** Whether anything was written since the last clear (if not, the whole buffer is zero). */
    bool WrittenSinceClear() const noexcept { return written; }

    /** Before sample `index` of `channels` is written. */
    void BeforeWrite(float* const* channels, int index) noexcept
    {
        written = true;
        if (stamps[(size_t) (index >> chunkShift)] != generation)
            ZeroChunk(channels, index >> chunkShift);
    }

    /** Before samples [from, to) of `channels` are read. */
    void MakeReadable(float* const* channels, int from, int to) noexcept
    {
        for (int chunk = std::max(0, from) >> chunkShift; (chunk << chunkShift) < to; ++chunk)
            if (stamps[(size_t) chunk] != generation)
                ZeroChunk(channels, chunk);
    }

    /** Samples per channel zeroed so far, to check the work done per call. */
    int64_t GetZeroedSamples() const noexcept { return zeroed; }

private:
    void ZeroChunk(float* const* channels, int chunk) noexcept
    {
        const int start = chunk << chunkShift;
        const int count = std::min(chunkSize, length - start);
        for (int c = 0; c < 2; ++c)
            std::fill_n(channels[c] + start, count, 0.0f);
        stamps[(size_t) chunk] = generation;
        zeroed += count;
    }

    std::vector<uint64_t> stamps;
    uint64_t generation = 1;
    int length = 0;
    bool written = false;
    int64_t zeroed = 0;
};
