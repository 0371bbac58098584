// The memory and the restarts of the slowed-down playback engine; its
// per-sample part is in HalfSpeedPlayback.h.
#include "PluginProcessor.h"
#include "dsp/MapNow.h"

#include <new>

bool LumivexAudioProcessor::ReserveEngineMemory(int samples)
{
    if (samples <= engineCapacity)
        return true;

    // Growing is the engine's only allocation: from prepareToPlay, or on the
    // audio thread when a tempo change asks for a block longer than any seen.
    try
    {
        captureA.setSize(2, samples, false, true, true);
        captureB.setSize(2, samples, false, true, true);
        MapNow(captureA);
        MapNow(captureB);
        stretcherA.Reserve(samples);
        stretcherB.Reserve(samples);
        phaseTable.Reserve(samples);
    }
    catch (const std::bad_alloc&)
    {
        // Keep what we had; the caller leaves the current block length in place.
        captureA.setSize(2, appliedBlockLength, false, true, true);
        captureB.setSize(2, appliedBlockLength, false, true, true);
        RestartStreams();
        return false;
    }

    engineCapacity = samples;
    // Sizing above was only to reserve memory; the buffers keep the applied length.
    captureA.setSize(2, appliedBlockLength, false, true, true);
    captureB.setSize(2, appliedBlockLength, false, true, true);
    // The capture buffers lost their content, so running streams must start again.
    RestartStreams();
    return true;
}

void LumivexAudioProcessor::RestartStreams()
{
    streamAReady = streamBReady = false;
    stretcherA.Restart();
    stretcherB.Restart();
}
