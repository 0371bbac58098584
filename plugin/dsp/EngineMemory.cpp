/*
 * Allocates each piece in the initialiser list, so if one throws, those already built are freed.
 */
#include "EngineMemory.h"

#include "BufferPrefault.h"

EngineMemory::EngineMemory(int samples)
    : capacity(samples)
    , captureA(2, samples)
    , captureB(2, samples)
    , streamA(StreamStretcher::MakeStorage(samples))
    , streamB(StreamStretcher::MakeStorage(samples))
    , phases(BlockPhaseTable::MakeStorage(samples))
{
    // AudioBuffer's constructor leaves its samples unwritten, whereas MakeStorage has already
    // written the phase table.
    PrefaultBuffer(captureA);
    PrefaultBuffer(captureB);
}
