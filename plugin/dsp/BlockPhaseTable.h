#pragma once

#include "PlaybackGains.h"

#include <algorithm>
#include <vector>

/**
    The quantities of the slowed playback that depend only on the position in
    the block and the block's length: the distance from the nearer block edge
    and the square roots of the two streams' cross-fade weights. Tabulated once
    per block length, a few positions at a time, so that the per-sample path
    does no division and no square root; each entry is computed by the same
    expressions as PlaybackGains, so the values are the same to the bit.
*/
class BlockPhaseTable
{
public:
    struct Entry
    {
        double edgeDistance = 0.0; // t: distance from the nearer block edge, 0 to 0.5
        float edgeRoot = 0.0f;     // square root of min(2t, 1), stream A's weight before its constant
        float middleRoot = 0.0f;   // square root of min(2u, 1), u the distance from the middle: stream B's
    };

    /** The table's memory, grown as one piece with the rest of the engine's. */
    using Storage = std::vector<Entry>;

    /** Room for blocks of up to `capacity` positions, written once so that the memory is mapped now and
        not on first use by the audio thread. Throws std::bad_alloc. */
    static Storage MakeStorage(int capacity)
    {
        Storage storage((size_t) capacity);
        storage.clear(); // keeps the capacity
        return storage;
    }

    /** Takes `other` in place of the storage in use, which `other` then holds; the table starts over. */
    void SwapStorage(Storage& other) noexcept
    {
        entries.swap(other);
        entries.clear();
        length = 0;
    }

    /** The block length the entries are for; a new length starts the table over. */
    void SetLength(int newLength) noexcept
    {
        if (newLength == length)
            return;
        length = newLength;
        entries.clear();
    }

    int GetLength() const noexcept { return length; }

    /** Tabulates up to `count` more positions, never beyond the reserved room. */
    void Fill(int count) noexcept
    {
        const int end = std::min(std::min(length, (int) entries.size() + count), (int) entries.capacity());
        for (int p = (int) entries.size(); p < end; ++p)
            entries.push_back(Compute(p, length));
    }

    /** The entry for position `p` (below the length): from the table, or computed if not yet there. */
    Entry At(int p) const noexcept { return p < (int) entries.size() ? entries[(size_t) p] : Compute(p, length); }

    static Entry Compute(int p, int length) noexcept
    {
        const double phase = (double) p / (double) length;
        Entry entry;
        entry.edgeDistance = PlaybackGains::EdgeDistance(phase);
        entry.edgeRoot = PlaybackGains::WeightRoot(entry.edgeDistance);
        entry.middleRoot = PlaybackGains::WeightRoot(PlaybackGains::MiddleDistance(phase));
        return entry;
    }

private:
    int length = 0;
    std::vector<Entry> entries;
};
