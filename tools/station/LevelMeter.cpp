/*
 * Adds up peak, squares and sample count for each block and turns them into one peak and RMS when
 * Take empties the queue. Raw sums travel instead of finished levels, so blocks of different
 * lengths weigh in by their number of samples.
 */
#include "LevelMeter.h"

#include <cmath>

void LevelMeter::Measure(const float* const* channels, int numChannels, int numSamples)
{
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
        {
            const float x = channels[c][i];
            unsent.peak = juce::jmax(unsent.peak, std::abs(x));
            unsent.squares += (double) x * x;
        }
    unsent.count += (juce::int64) numChannels * numSamples;

    const auto write = fifo.write(1);
    // A full queue gives no slot: `unsent` then keeps its sums and the next block adds to them. It
    // is cleared only once copied.
    if (write.blockSize1 + write.blockSize2 == 1)
    {
        queue[(size_t) (write.blockSize1 == 1 ? write.startIndex1 : write.startIndex2)] = unsent;
        unsent = {};
    }
}

LevelMeter::Reading LevelMeter::Take()
{
    Sums all;
    // Held until the function returns: its destructor frees the slots for Measure, after they have
    // been summed.
    const auto read = fifo.read(fifo.getNumReady());
    const auto add = [&](int start, int size)
    {
        for (int i = start; i < start + size; ++i)
        {
            const auto& s = queue[(size_t) i];
            all.peak = juce::jmax(all.peak, s.peak);
            all.squares += s.squares;
            all.count += s.count;
        }
    };
    add(read.startIndex1, read.blockSize1);
    add(read.startIndex2, read.blockSize2);

    Reading reading;
    reading.peak = all.peak;
    reading.samples = all.count;
    reading.rms = all.count > 0 ? (float) std::sqrt(all.squares / (double) all.count) : 0.0f;
    return reading;
}

juce::String LevelMeter::Text(float level)
{
    const float db = Decibels(level);
    return db <= floorDecibels ? juce::String("-inf") : juce::String(db, 1);
}
