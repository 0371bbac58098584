/*
 * Does the message thread's half of the exchange: Serve frees the returned piece first, then may
 * fill an empty ready slot.
 */
#include "EngineMemorySupply.h"

#include <new>

EngineMemorySupply::~EngineMemorySupply()
{
    delete ready.load();
    delete retired.load();
}

void EngineMemorySupply::Serve()
{
    delete retired.exchange(nullptr, std::memory_order_acq_rel);
    const int want = wanted.load(std::memory_order_acquire);
    if (want <= made || ready.load(std::memory_order_acquire) != nullptr)
        return;
    // Set before the allocation, so a throw still marks this size as tried.
    made = want;
    try
    {
        ready.store(new EngineMemory(want), std::memory_order_release);
    }
    catch (const std::bad_alloc&)
    {
        // The engine keeps the block length it has memory for.
    }
}
