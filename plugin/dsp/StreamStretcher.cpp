#include "StreamStretcher.h"

#include "BufferPrefault.h"

#include <algorithm>

void StreamStretcher::SetUpsamplers(HalfBandUpsampler& two, HalfBandUpsampler& four) noexcept
{
    twoTimes = &two;
    fourTimes = &four;
    active = twoTimes;
}

StreamStretcher::Storage StreamStretcher::MakeStorage(int capacity)
{
    Storage storage;
    for (auto& block : storage.blocks)
    {
        block.setSize(2, 4 * capacity);
        PrefaultBuffer(block);
    }
    storage.stamps = LazyClear::MakeStamps(capacity);
    return storage;
}

void StreamStretcher::SwapStorage(Storage& other) noexcept
{
    std::swap(buffers, other.blocks);
    captured.SwapStamps(other.stamps);
}

void StreamStretcher::Restart(int length) noexcept
{
    // A started stream's first capture upsamples from cleared filters.
    twoTimes->Reset();
    fourTimes->Reset();
    active = twoTimes;
    active->Save(startState);
    frontier = 0;
    playingSource = nullptr;
    playingLength = 0;
    tracked = 0;
    captured.Clear(length);
}

void StreamStretcher::Rebuild(HalfBandUpsampler& upsampler, float* const* capture, int end) noexcept
{
    captured.MakeReadable(capture, end - upsampler.GetHistoryLength(), end);
    upsampler.Rebuild(capture, 2, end);
}

void StreamStretcher::WroteSlow(float* const* capture, int index) noexcept
{
    if (tracked < trackLimit)
        writes[(size_t) tracked++] = index;
    if (index >= frontier)
        return;
    // The sample was upsampled with its old value. Its outputs and the ones after
    // it are made again; the filter state before it depends only on the samples
    // before it, which have not changed since they were upsampled.
    if (index >= active->GetHistoryLength())
        Rebuild(*active, capture, index);
    else
        active->Restore(startState);
    frontier = index >= active->GetHistoryLength() ? index : 0;
}

void StreamStretcher::Switch(HalfBandUpsampler* upsampler) noexcept
{
    // The upsampler not chosen keeps the state it had before this block.
    active->Restore(startState);
    active = upsampler;
    active->Save(startState);
    frontier = 0;
}

void StreamStretcher::ProcessInto(HalfBandUpsampler& upsampler, float* const* capture, int from, int to,
                                  juce::AudioBuffer<float>& target) noexcept
{
    if (to <= from)
        return;
    captured.MakeReadable(capture, from, to);
    const int factor = upsampler.GetFactor();
    const float* in[2] = {capture[0] + from, capture[1] + from};
    float* out[2] = {target.getWritePointer(0, factor * from), target.getWritePointer(1, factor * from)};
    upsampler.Process(in, 2, to - from, out);
}

void StreamStretcher::Advance(float* const* capture, int limit, bool quarter) noexcept
{
    auto* wanted = quarter ? fourTimes : twoTimes;
    if (wanted != active)
        Switch(wanted);
    const int end = std::min(limit, frontier + advanceBudget);
    if (end <= frontier)
        return;
    ProcessInto(*active, capture, frontier, end, buffers[(size_t) pending]);
    frontier = end;
}

bool StreamStretcher::MendInPlace(float* const* capture, int length) noexcept
{
    // The block captured now differs from the one playing only in the samples
    // written since (listed), and in the filter state it starts from. An output
    // depends on its input sample and the `reach` - 1 before it, so only the
    // outputs within `reach` of a changed sample or of the block's start differ.
    if (playingSource != active || playingLength != length || tracked >= trackLimit || length < shortestMendedBlock)
        return false;
    auto& upsampler = *active;
    auto& playing = buffers[(size_t) (1 - pending)];
    const int reach = upsampler.GetHistoryLength() + 1;
    std::sort(writes.begin(), writes.begin() + tracked);

    int from = 0, to = reach;
    const auto redo = [&]
    {
        if (from == 0)
            upsampler.Restore(startState);
        else
            Rebuild(upsampler, capture, from);
        ProcessInto(upsampler, capture, from, std::min(to, length), playing);
    };
    for (int i = 0; i < tracked; ++i)
    {
        const int changed = writes[(size_t) i];
        if (changed <= to)
        {
            to = std::max(to, changed + reach);
            continue;
        }
        redo();
        from = changed;
        to = changed + reach;
    }
    redo();
    Rebuild(upsampler, capture, length);
    return true;
}

juce::dsp::AudioBlock<float> StreamStretcher::Capture(float* const* capture, int length, bool quarter) noexcept
{
    auto* chosen = quarter ? fourTimes : twoTimes;
    if (!captured.WrittenSinceClear())
    {
        // Nothing was written since the restart: the buffer is silence, and upsampling silence from
        // cleared filters gives silence and leaves them cleared (+0.0 throughout, which the upsampler's
        // tests check). Nothing to compute, store or read; the next capture upsamples in full.
        if (chosen != active)
        {
            active->Restore(startState);
            active = chosen;
        }
        active->Save(startState);
        frontier = 0;
        tracked = 0;
        playingSource = nullptr;
        playingLength = 0;
        return {};
    }
    if (chosen == active && MendInPlace(capture, length))
    {
        // The playing buffer now holds the new block; the pending one starts over.
        ++mendedCaptures;
    }
    else
    {
        if (chosen == active)
        {
            if (frontier < length / 2)
                ++fullCaptures;
            ProcessInto(*active, capture, frontier, length, buffers[(size_t) pending]);
        }
        else
        {
            ++fullCaptures;
            active->Restore(startState);
            active = chosen;
            ProcessInto(*active, capture, 0, length, buffers[(size_t) pending]);
        }
        pending = 1 - pending;
        playingSource = active;
        playingLength = length;
    }

    active->Save(startState);
    frontier = 0;
    tracked = 0;
    auto& playing = buffers[(size_t) (1 - pending)];
    return juce::dsp::AudioBlock<float>(playing.getArrayOfWritePointers(), 2, 0,
                                        (size_t) (active->GetFactor() * length));
}
