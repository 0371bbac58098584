#include "ListeningStation.h"

#include "PluginProcessor.h"

#include <cmath>
#include <thread>

ListeningStation::ListeningStation(LumivexAudioProcessor& p, bool readingThreads) : processor(p), player(readingThreads)
{
    // The effect follows the player's grid and position, loops included.
    processor.setPlayHead(&player.Clock());
}

ListeningStation::~ListeningStation() { processor.setPlayHead(nullptr); }

template <typename Work> void ListeningStation::HoldEffect(Work&& work)
{
    // Both sides store their own flag, then read the other's, sequentially consistent: either the
    // callback sees the hold and leaves the effect alone, or this thread sees it inside and waits
    // for it to leave (one callback at most).
    effectHeld.store(true);
    while (inCallback.load())
        std::this_thread::yield();
    work();
    effectHeld.store(false);
}

void ListeningStation::SetGrid(const TempoMap& grid)
{
    // Before the device runs there is no rate to reserve for: Prepare reserves then.
    const double slowest = grid.SlowestTempo();
    if (prepared.load() && processor.EngineCapacityFor(slowest) > processor.GetEngineCapacity())
        HoldEffect([&] { processor.ReserveForTempo(slowest); });
    player.Clock().SetGrid(grid);
}

void ListeningStation::Prepare(double sampleRate, int blockSize)
{
    blockSize = juce::jmax(1, blockSize);
    feed.setSize(2, blockSize, false, true, true);
    plainFeed.setSize(2, blockSize, false, true, true);
    crossfadeFrames = juce::jmax(1, (int) std::lround(crossfadeSeconds * sampleRate));
    crossfadeDone = -1;
    toPlainGains.resize((size_t) crossfadeFrames);
    toEffectGains.resize((size_t) crossfadeFrames);
    for (int k = 0; k < crossfadeFrames; ++k)
    {
        const float t = (float) k / (float) crossfadeFrames;
        toPlainGains[(size_t) k] = GainsFor(t);
        toEffectGains[(size_t) k] = GainsFor(1.0f - t);
    }
    allPlain = GainsFor(1.0f);
    allEffect = GainsFor(0.0f);
    playingPlain.store(wantPlain.load());
    player.PrepareToPlay(sampleRate, blockSize);
    processor.setPlayConfigDetails(2, 2, sampleRate, blockSize);
    processor.prepareToPlay(sampleRate, blockSize);
    // The effect's memory for the grid's slowest tempo, not only the last one the effect saw.
    processor.ReserveForTempo(player.Clock().SlowestTempo());
    // An empty block: the effect sets up its block length for the player's tempo here, not in the first
    // callback.
    juce::AudioBuffer<float> none(2, 0);
    processor.processBlock(none, midi);
    prepared = true;
}

void ListeningStation::Release()
{
    prepared = false;
    processor.releaseResources();
    player.ReleaseResources();
}

void ListeningStation::audioDeviceAboutToStart(juce::AudioIODevice* device)
{
    Prepare(device->getCurrentSampleRate(), device->getCurrentBufferSizeSamples());
}

void ListeningStation::audioDeviceStopped() { Release(); }

void ListeningStation::audioDeviceIOCallbackWithContext(const float* const* inputChannelData, int numInputChannels,
                                                        float* const* outputChannelData, int numOutputChannels,
                                                        int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    inCallback.store(true);
    callbacks.fetch_add(1, std::memory_order_relaxed);
    const bool held = effectHeld.load();
    // A device may deliver more than it announced (PipeWire and JACK change their period while
    // running): the block is processed in pieces of the prepared size.
    const int piece = juce::jmax(1, feed.getNumSamples());
    for (int offset = 0; offset < numSamples; offset += piece)
        Process(inputChannelData, numInputChannels, outputChannelData, numOutputChannels, offset,
                juce::jmin(piece, numSamples - offset), held);
    inCallback.store(false, std::memory_order_release);
}

void ListeningStation::Process(const float* const* input, int numInputChannels, float* const* output,
                               int numOutputChannels, int offset, int numSamples, bool held)
{
    if (feed.getNumSamples() == 0)
    {
        for (int c = 0; c < numOutputChannels; ++c)
            if (output[c] != nullptr)
                juce::FloatVectorOperations::clear(output[c] + offset, numSamples);
        return;
    }

    if (currentSource.load() == Source::file)
        player.Next(feed, numSamples);
    else
    {
        player.NextFreeRunning(numSamples);
        for (int c = 0; c < 2; ++c)
        {
            const float* in = c < numInputChannels ? input[c] : (numInputChannels > 0 ? input[0] : nullptr);
            if (in != nullptr && !inputMuted.load())
                feed.copyFrom(c, 0, in + offset, numSamples);
            else
                feed.clear(c, 0, numSamples);
        }
    }

    inputMeter.Measure(feed.getArrayOfReadPointers(), 2, numSamples);
    for (int c = 0; c < 2; ++c)
        plainFeed.copyFrom(c, 0, feed, c, 0, numSamples);
    juce::AudioBuffer<float> block(feed.getArrayOfWritePointers(), 2, numSamples);
    if (!held)
        processor.processBlock(block, midi);
    ApplyAB(block, numSamples);
    outputMeter.Measure(block.getArrayOfReadPointers(), 2, numSamples);
    tap.Write(block.getReadPointer(0), block.getReadPointer(1), numSamples);

    // Both channels to the first two outputs (a mono device gets the left), silence on any others.
    for (int c = 0; c < numOutputChannels; ++c)
        if (output[c] != nullptr)
        {
            if (c < 2)
                juce::FloatVectorOperations::copy(output[c] + offset, block.getReadPointer(c), numSamples);
            else
                juce::FloatVectorOperations::clear(output[c] + offset, numSamples);
        }
}

int ListeningStation::SwitchPoint(int numSamples) const
{
    // The slowed modes switch where the effect starts a block (its position 0), so that a block is heard
    // whole or not at all; the others at once.
    const int length = processor.captureA.getNumSamples();
    const bool slowed = processor.toggleParameters[1]->get() || processor.toggleParameters[2]->get();
    if (!slowed || length <= 0)
        return 0;
    // The position after the piece, less the piece: where its first sample was.
    const auto first = (std::int64_t) processor.blockPosition - numSamples;
    const auto into = ((first % length) + length) % length;
    const auto toStart = (length - into) % length;
    return toStart < numSamples ? (int) toStart : numSamples;
}

void ListeningStation::ApplyAB(juce::AudioBuffer<float>& block, int numSamples)
{
    int from = 0;
    if (crossfadeDone < 0)
    {
        if (wantPlain.load() == playingPlain.load())
        {
            if (playingPlain.load())
                for (int c = 0; c < 2; ++c)
                    block.copyFrom(c, 0, plainFeed, c, 0, numSamples);
            return;
        }
        from = SwitchPoint(numSamples);
        if (from >= numSamples)
        {
            // Not yet: the piece stays as it was heard.
            if (playingPlain.load())
                for (int c = 0; c < 2; ++c)
                    block.copyFrom(c, 0, plainFeed, c, 0, numSamples);
            return;
        }
        if (playingPlain.load())
            for (int c = 0; c < 2; ++c)
                block.copyFrom(c, 0, plainFeed, c, 0, from);
        playingPlain.store(!playingPlain.load());
        crossfadeDone = 0;
    }
    const bool toPlain = playingPlain.load();
    for (int i = from; i < numSamples; ++i)
    {
        auto gains = toPlain ? allPlain : allEffect;
        if (crossfadeDone >= 0)
        {
            gains = (toPlain ? toPlainGains : toEffectGains)[(size_t) crossfadeDone];
            if (++crossfadeDone >= crossfadeFrames)
                crossfadeDone = -1;
        }
        for (int c = 0; c < 2; ++c)
            block.setSample(c, i, gains.effect * block.getSample(c, i) + gains.plain * plainFeed.getSample(c, i));
    }
}

ListeningStation::Gains ListeningStation::GainsFor(float plainShare)
{
    // Equal power: the two signals are not alike, so their powers add.
    return {std::sin(plainShare * juce::MathConstants<float>::halfPi),
            std::cos(plainShare * juce::MathConstants<float>::halfPi)};
}
