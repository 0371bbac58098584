/*
 * Runs each device block through the player, the processor and two meters. Prepare() sizes the
 * shared feed buffer and readies player and processor; the device callback then fills feed from
 * the file or the live input, lets the processor work on it in place, and copies it to the
 * outputs. Measure() gathers levels on the audio thread until Take() collects and clears them on
 * the message thread.
 */
#include "ListeningStation.h"

void LevelMeter::Measure(const float* const* channels, int numChannels, int numSamples)
{
    float blockPeak = 0.0f;
    double squares = 0.0;
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
        {
            const float x = channels[c][i];
            blockPeak = juce::jmax(blockPeak, std::abs(x));
            squares += (double) x * x;
        }
    // One writer (the audio thread): plain loads and stores are enough.
    if (blockPeak > peak.load(std::memory_order_relaxed))
        peak.store(blockPeak, std::memory_order_relaxed);
    sumOfSquares.store(sumOfSquares.load(std::memory_order_relaxed) + squares, std::memory_order_relaxed);
    // Samples are counted over the channels together, so two channels of 512 add 1024 and the RMS
    // is one figure for both.
    count.store(count.load(std::memory_order_relaxed) + (juce::int64) numChannels * numSamples,
                std::memory_order_release);
}

LevelMeter::Reading LevelMeter::Take()
{
    const auto n = count.exchange(0, std::memory_order_acquire);
    Reading reading;
    reading.peak = peak.exchange(0.0f);
    const double squares = sumOfSquares.exchange(0.0);
    // Squares summing to 256 over 1024 samples give sqrt(0.25) = 0.5; with no block since the last
    // reading, n is 0 and the level is 0 instead of a division by zero.
    reading.rms = n > 0 ? (float) std::sqrt(squares / (double) n) : 0.0f;
    return reading;
}

ListeningStation::ListeningStation(juce::AudioProcessor& p) : processor(p)
{
    // The processor follows the player's tempo and position, loops included.
    processor.setPlayHead(&player);
}

// The processor outlives the station, so it must drop its pointer to the player before that member
// is destroyed.
ListeningStation::~ListeningStation() { processor.setPlayHead(nullptr); }

void ListeningStation::Prepare(double sampleRate, int blockSize)
{
    blockSize = juce::jmax(1, blockSize);
    // This size is the limit the callback checks each block against, so that it need not allocate.
    feed.setSize(2, blockSize, false, true, true);
    player.PrepareToPlay(sampleRate, blockSize);
    processor.setPlayConfigDetails(2, 2, sampleRate, blockSize);
    processor.prepareToPlay(sampleRate, blockSize);
}

void ListeningStation::Release()
{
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
    if (numSamples > feed.getNumSamples())
    {
        // A device that announced smaller blocks: nothing is allocated here, the block is silent.
        for (int c = 0; c < numOutputChannels; ++c)
            if (outputChannelData[c] != nullptr)
                juce::FloatVectorOperations::clear(outputChannelData[c], numSamples);
        return;
    }

    // Either branch also moves the play head, so this has to come before processBlock(), which may
    // ask for the position.
    if (currentSource.load() == Source::file)
        player.Next(feed, numSamples);
    else
    {
        player.NextFreeRunning(numSamples);
        for (int c = 0; c < 2; ++c)
        {
            // A mono input feeds both channels.
            const float* in =
                c < numInputChannels ? inputChannelData[c] : (numInputChannels > 0 ? inputChannelData[0] : nullptr);
            if (in != nullptr && !inputMuted.load())
                feed.copyFrom(c, 0, in, numSamples);
            else
                feed.clear(c, 0, numSamples);
        }
    }

    inputMeter.Measure(feed.getArrayOfReadPointers(), 2, numSamples);
    // Refers to feed's memory without copying, at this block's length and not the full size of
    // feed.
    juce::AudioBuffer<float> block(feed.getArrayOfWritePointers(), 2, numSamples);
    if (processor.isSuspended())
        block.clear();
    else
        processor.processBlock(block, midi);
    outputMeter.Measure(block.getArrayOfReadPointers(), 2, numSamples);

    // Both channels to the first two outputs (a mono device gets the left), silence on any others.
    for (int c = 0; c < numOutputChannels; ++c)
        if (outputChannelData[c] != nullptr)
        {
            if (c < 2)
                juce::FloatVectorOperations::copy(outputChannelData[c], block.getReadPointer(c), numSamples);
            else
                juce::FloatVectorOperations::clear(outputChannelData[c], numSamples);
        }
}
