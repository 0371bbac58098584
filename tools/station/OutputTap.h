#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <vector>

/**
    What the station plays, handed from the audio callback to a reader on
    another thread (the spectrogram) without a lock: a single-producer,
    single-consumer ring of the output mixed to mono. The callback only copies
    (nothing while no one reads); when the reader falls behind, what does not
    fit is dropped, never waited for.
*/
class OutputTap
{
public:
    /** A second and a half at 192 kHz: a reader that looks 30 times a second never loses anything. */
    static constexpr int capacity = 1 << 18;

    OutputTap() : samples((std::size_t) capacity) {}

    /** Whether the callback copies (a hidden spectrogram costs it nothing). */
    void SetEnabled(bool enabled) { on.store(enabled, std::memory_order_relaxed); }
    bool IsEnabled() const { return on.load(std::memory_order_relaxed); }

    /** Audio thread: the output's two channels (the same pointer twice for mono). */
    void Write(const float* left, const float* right, int numSamples) noexcept
    {
        if (!IsEnabled() || numSamples <= 0)
            return;
        int start1, size1, start2, size2;
        fifo.prepareToWrite(numSamples, start1, size1, start2, size2);
        Mix(left, right, start1, size1);
        Mix(left + size1, right + size1, start2, size2);
        fifo.finishedWrite(size1 + size2);
    }

    /** Reader: up to `maximum` samples into `destination`; how many. */
    int Read(float* destination, int maximum) noexcept
    {
        int start1, size1, start2, size2;
        fifo.prepareToRead(maximum, start1, size1, start2, size2);
        std::copy_n(samples.data() + start1, size1, destination);
        std::copy_n(samples.data() + start2, size2, destination + size1);
        fifo.finishedRead(size1 + size2);
        return size1 + size2;
    }

private:
    void Mix(const float* left, const float* right, int start, int size) noexcept
    {
        for (int i = 0; i < size; ++i)
            samples[(std::size_t)(start + i)] = 0.5f * (left[i] + right[i]);
    }

    std::vector<float> samples;
    juce::AbstractFifo fifo{capacity};
    std::atomic<bool> on{false};
};
