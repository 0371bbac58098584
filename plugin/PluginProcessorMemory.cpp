// The slowed playback's memory: reserved when playback is prepared, made
// ready off the audio thread while it plays, and put in use at the engine's
// restarts, whose buffers start out empty anyway.
#include "PluginProcessor.h"

#include "dsp/TempoGrid.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
int WithHeadroom(int samples, double headroom)
{
    return (int) std::min((double) TempoGrid::maximumBlockLength, std::ceil((double) samples * headroom));
}
} // namespace

int LumivexAudioProcessor::EngineCapacityFor(double quarterNotesPerMinute) const
{
    double rate = getSampleRate();
    if (!(rate > TempoGrid::minimumSampleRate && rate < TempoGrid::maximumSampleRate))
        rate = lastValidSampleRate;
    return TempoGrid::BlockLength(juce::jmax(1, (int) oversamplingFactor), rate, TempoGrid::QuarterNotesPerBlock(0),
                                  TempoGrid::UsableTempo(quarterNotesPerMinute));
}

void LumivexAudioProcessor::ReserveForTempo(double quarterNotesPerMinute)
{
    const int capacity = WithHeadroom(EngineCapacityFor(quarterNotesPerMinute), reservedHeadroom);
    if (capacity > engineCapacity)
        GrowNow(capacity);
}

void LumivexAudioProcessor::AskForMemoryAhead(double sampleRate, double quarterNotesPerMinute) noexcept
{
    // Any "Block Size" may be chosen next, so the longest one decides.
    const int bar = TempoGrid::BlockLength(juce::jmax(1, (int) oversamplingFactor), sampleRate,
                                           TempoGrid::QuarterNotesPerBlock(0), quarterNotesPerMinute);
    const int basis = std::max(engineCapacity, memorySupply.GetWanted());
    // The headroom stops at the longest block there is: near it, no more than is at hand is asked for.
    const int wanted = WithHeadroom(bar, grownHeadroom);
    if ((double) bar > (double) basis * growthThreshold && wanted > basis)
        memorySupply.Want(wanted);
}

bool LumivexAudioProcessor::MakeRoomFor(int length)
{
    if (auto* supplied = memorySupply.Take())
    {
        // Larger memory goes in use at this restart; a piece too small for the length that waits is given
        // back unused, since a larger one was asked for meanwhile.
        if (supplied->capacity > engineCapacity && supplied->capacity >= length)
            UseEngineMemory(*supplied);
        memorySupply.Retire(supplied);
    }
    if (length <= engineCapacity)
        return true;
    // Offline nothing waits for memory: the output stays what it would be with all the memory at hand.
    // Nor does prepareToPlay, which is not called on the audio thread.
    return (isNonRealtime() || preparing) && GrowNow(WithHeadroom(length, grownHeadroom));
}

bool LumivexAudioProcessor::GrowNow(int capacity)
{
    try
    {
        EngineMemory memory(capacity);
        UseEngineMemory(memory);
        return true; // the memory replaced is freed here
    }
    catch (const std::bad_alloc&)
    {
        return false; // everything stays as it was
    }
}

void LumivexAudioProcessor::UseEngineMemory(EngineMemory& memory) noexcept
{
    std::swap(captureA, memory.captureA);
    std::swap(captureB, memory.captureB);
    stretcherA.SwapStorage(memory.streamA);
    stretcherB.SwapStorage(memory.streamB);
    phaseTable.SwapStorage(memory.phases);
    std::swap(engineCapacity, memory.capacity);
    // The buffers keep the applied length (within the capacity: no allocation, no clearing); what the old
    // ones held is gone, so both streams start again.
    captureA.setSize(2, appliedBlockLength, false, false, true);
    captureB.setSize(2, appliedBlockLength, false, false, true);
    RestartStreams();
}

void LumivexAudioProcessor::RestartStreams()
{
    streamAReady = streamBReady = false;
    stretcherA.Restart(captureA.getNumSamples());
    stretcherB.Restart(captureB.getNumSamples());
}
