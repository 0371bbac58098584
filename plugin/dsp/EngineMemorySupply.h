#pragma once

#include "EngineMemory.h"

#include <atomic>

/**
    Brings the slowed playback memory for longer blocks without the audio
    thread ever allocating, freeing or touching fresh memory.

    The audio thread asks for a capacity (Want), takes what was made for it
    when it is ready (Take), and gives back what it no longer uses (Retire).
    The message thread, on a timer, frees what was given back and makes what
    was asked for (Serve). Each direction has a slot of its own holding at most
    one piece; the audio thread takes a piece only while the return slot is
    empty, so it never has to wait to give one back.
*/
class EngineMemorySupply
{
public:
    EngineMemorySupply() = default;
    ~EngineMemorySupply();
    EngineMemorySupply(const EngineMemorySupply&) = delete;
    EngineMemorySupply& operator=(const EngineMemorySupply&) = delete;

    // The audio thread.
    /** Asks for memory for blocks of `capacity` samples, unless as much was asked for already. */
    void Want(int capacity) noexcept
    {
        if (capacity > wanted.load(std::memory_order_relaxed))
            wanted.store(capacity, std::memory_order_release);
    }
    /** The largest capacity asked for so far. */
    int GetWanted() const noexcept { return wanted.load(std::memory_order_relaxed); }
    /** The piece made for the audio thread, if there is one and it can be given back later; else null. */
    EngineMemory* Take() noexcept
    {
        if (retired.load(std::memory_order_acquire) != nullptr)
            return nullptr;
        return ready.exchange(nullptr, std::memory_order_acq_rel);
    }
    /** Gives back a piece taken with Take (holding the memory it replaced, or unused). */
    void Retire(EngineMemory* memory) noexcept { retired.store(memory, std::memory_order_release); }

    // The message thread.
    /** Frees what was given back, and makes what was asked for if nothing is waiting to be taken. A size
        that cannot be allocated is not tried again; a larger request is. */
    void Serve();

private:
    std::atomic<int> wanted{0};
    std::atomic<EngineMemory*> ready{nullptr};
    std::atomic<EngineMemory*> retired{nullptr};
    int made = 0; // the largest capacity made or tried, for the message thread
};
