/*
 * Reduces an audio file to low and high pairs on a worker thread and answers range queries while
 * it is still reading. Read sizes the arrays before starting the worker, which fills them in order
 * and publishes its progress through `ready`; Range looks no further than that count. Stop must
 * have joined the old worker before the arrays, `channels` or `stretch` change.
 */
#include "Overview.h"

#include <algorithm>
#include <utility>

Overview::Overview(std::function<void()> onChange) : changed(std::move(onChange)) {}

Overview::~Overview()
{
    Stop();
    // Only after the join, since a worker still running could trigger another update.
    cancelPendingUpdate();
}

void Overview::Stop()
{
    stopping.store(true);
    if (worker.joinable())
        worker.join();
    // Lowered again for the next worker, which would otherwise quit before its first block.
    stopping.store(false);
}

void Overview::Read(std::unique_ptr<SndfileReader> reader, juce::int64 length)
{
    Stop();
    ready.store(0);
    // Has to follow Stop: a worker sets `finished` on its way out, even when interrupted.
    finished.store(reader == nullptr, std::memory_order_release);
    channels = reader == nullptr ? 0 : juce::jmin(2, (int) reader->numChannels);
    length = reader == nullptr ? 0 : juce::jmax((juce::int64) 0, length);
    // Rounded up so the points fit the bound: 40,000,000 frames give a stretch of 153 and 261,438
    // points.
    stretch = juce::jmax((juce::int64) finestStretch, (length + maxPoints - 1) / maxPoints);
    const auto count = (size_t) ((length + stretch - 1) / stretch);
    for (auto& channel : points)
    {
        channel.assign(count, Point{0.0f, 0.0f});
        channel.shrink_to_fit();
    }
    if (reader != nullptr)
        worker = std::thread([this, r = std::move(reader), length]() mutable { Work(std::move(r), length); });
    changed();
}

void Overview::Work(std::unique_ptr<SndfileReader> reader, juce::int64 length)
{
    // The first two channels, as the player reads them (a mono file's one in both).
    juce::AudioBuffer<float> block(2, readFrames);
    Point current[2] = {{1.0f, -1.0f}, {1.0f, -1.0f}};
    juce::int64 point = 0, inPoint = 0;
    // At most length / readFrames + 1 reads: the loop moves on a block every turn and ends at the length.
    for (juce::int64 at = 0; at < length && !stopping.load(std::memory_order_relaxed); at += readFrames)
    {
        const int n = (int) juce::jmin((juce::int64) readFrames, length - at);
        reader->read(&block, 0, n, at, true, true);
        int kept = n;
        // With `at` 65536 and decoding stopped at 70000, 4464 frames are kept and the shortened
        // length ends the loop.
        if (const auto stopped = reader->FirstUnreadable(); stopped && *stopped < at + n)
        {
            kept = (int) juce::jmax((juce::int64) 0, *stopped - at);
            length = at + kept;
        }
        for (int i = 0; i < kept; ++i)
        {
            for (int c = 0; c < channels; ++c)
            {
                const float x = block.getSample(c, i);
                current[c].low = juce::jmin(current[c].low, x);
                current[c].high = juce::jmax(current[c].high, x);
            }
            if (++inPoint == stretch)
            {
                for (int c = 0; c < channels; ++c)
                    points[c][(size_t) point] = std::exchange(current[c], Point{1.0f, -1.0f});
                inPoint = 0;
                ++point;
            }
        }
        ready.store(point, std::memory_order_release);
        triggerAsyncUpdate();
    }
    // A tail shorter than a stretch still gets its point, which the rounded-up count left room
    // for.
    if (inPoint > 0 && !stopping.load())
    {
        for (int c = 0; c < channels; ++c)
            points[c][(size_t) point] = current[c];
        ++point;
    }
    ready.store(point, std::memory_order_release);
    finished.store(true, std::memory_order_release);
    triggerAsyncUpdate();
}

bool Overview::Range(int channel, juce::int64 from, juce::int64 to, float& low, float& high) const
{
    const auto available = ready.load(std::memory_order_acquire);
    if (channel < 0 || channel >= channels)
        return false;
    const auto first = juce::jmax((juce::int64) 0, from / stretch);
    // Even an empty range covers one point: 256 to 256 at stretch 128 reads point 2, once it is
    // ready.
    const auto last = juce::jmin(available, juce::jmax(first + 1, (to + stretch - 1) / stretch));
    if (first >= last)
        return false;
    low = 1.0f;
    high = -1.0f;
    for (auto i = first; i < last; ++i)
    {
        low = juce::jmin(low, points[channel][(size_t) i].low);
        high = juce::jmax(high, points[channel][(size_t) i].high);
    }
    return high >= low;
}
