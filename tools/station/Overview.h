#pragma once

#include "SndfileReader.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

/**
    A file's waveform for the timeline: each point the lowest and highest sample of a stretch of the file, for
    the (at most two) channels the player plays. Read on a thread of its own, so the file plays meanwhile.

    Its size is set by a bound, not by the file: at most `maxPoints` points a channel, the stretch of a point
    growing with the file's length past that (one point per 128 samples below it), and never more channels
    than are heard. It reads what the file holds, not what its header claims: it stops where the reader's
    length (the file's playable length) ends or the decoding stops, whichever comes first.
*/
class Overview : private juce::AsyncUpdater
{
public:
    static constexpr int finestStretch = 128;  // samples per point, for files of up to maxPoints of them
    static constexpr int maxPoints = 1 << 18;  // a channel's points, whatever the file's length
    static constexpr int readFrames = 1 << 16; // read a block at a time

    /** `changed` is called on the message thread as the points fill in. */
    explicit Overview(std::function<void()> changed);
    ~Overview() override;

    /** Starts reading `reader`'s first `length` frames; nothing to show without a reader. */
    void Read(std::unique_ptr<SndfileReader> reader, juce::int64 length);
    void Clear() { Read(nullptr, 0); }

    bool IsFullyRead() const { return finished.load(std::memory_order_acquire); }
    int Channels() const { return channels; }
    juce::int64 Stretch() const { return stretch; }

    /** The lowest and highest sample of `channel` in frames [from, to), over the points read so far; false
        where none of them is read yet. */
    bool Range(int channel, juce::int64 from, juce::int64 to, float& low, float& high) const;

private:
    struct Point
    {
        float low, high;
    };

    void handleAsyncUpdate() override { changed(); }
    void Work(std::unique_ptr<SndfileReader> reader, juce::int64 length);
    void Stop();

    std::function<void()> changed;
    std::vector<Point> points[2];
    int channels = 0;
    juce::int64 stretch = finestStretch;
    std::atomic<juce::int64> ready{0}; // points of each channel written, published to the message thread
    std::atomic<bool> finished{false}, stopping{false};
    std::thread worker;
};
