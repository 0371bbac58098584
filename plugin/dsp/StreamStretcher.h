#pragma once

#include "HalfBandUpsampler.h"
#include "LazyClear.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

/**
    The upsampling of one stream of the slowed-down playback, spread over the
    block period instead of done all at once when the stream captures.

    While the engine fills the stream's capture buffer, the block the stream
    will capture next is upsampled a little at a time into a pending buffer,
    reading the capture buffer in index order as far as its content is final.
    The capture then finishes the last few samples and swaps the pending
    buffer in. The result is exactly what upsampling the whole capture buffer
    at the capture gives: the same filter, over the same samples in the same
    order, from the same state.

    What the playback engine may do between captures, and what it costs here:
    - the position moves on by one per sample: one step of work per step of
      writing, the capture finishes at most `lag` + `advanceBudget` samples;
    - a re-alignment moves the position back by less than `lag`: nothing
      finished is touched, so nothing changes;
    - a move forward, even past the capture: the skipped samples stay as they
      are and are upsampled as they come (past the capture, the block is
      taken up again from its start);
    - a move back over finished work: the filter state there is rebuilt from
      the samples before it (the filters have finite memory), and the work
      goes on from there;
    - a capture soon after the previous one (a move back over the capture
      point): the new block differs from the one playing only around the few
      samples written since, so those outputs are computed again in place;
    - "Quarter Speed" switched: the other upsampler takes over, from the
      block's start, and the first one gets its state back;
    - a restart: constant work. The capture buffer is cleared lazily (see
      LazyClear), and the first capture after a restart, of a buffer nothing
      was written to, is known to be silence: it is neither upsampled nor
      stored (Capture returns an empty block).
    Only when the catch-up after a switch or a long forward move is not done
    by the capture does the capture pay for the rest of the block at once.

    The stream's capture buffer is the engine's; it writes it through Write,
    so that the chunks cleared lazily are zeroed before they are written.
*/
class StreamStretcher
{
public:
    /** How far the upsampling stays behind the newest write: moves back by less than this are free. */
    static constexpr int lag = 16;
    /** The engine calls Advance every this many positions. */
    static constexpr int advancePeriod = 64;
    /** Most input samples one Advance processes: a backlog is caught up at twice the pace of writing. */
    static constexpr int advanceBudget = 2 * advancePeriod;
    /** Shortest block whose repeated captures are mended in place rather than upsampled again. */
    static constexpr int shortestMendedBlock = 1024;

    /** The memory of one stream for blocks of up to a capacity, grown as one piece and swapped in whole. */
    struct Storage
    {
        std::array<juce::AudioBuffer<float>, 2> blocks; // the playing and the pending stretched block
        std::vector<uint64_t> stamps;                   // which chunks of the capture buffer hold data
    };
    /** Storage for blocks of up to `capacity` samples per channel, written once so that the system maps it
        now. Throws std::bad_alloc. */
    static Storage MakeStorage(int capacity);

    /** The stream's two upsamplers; they must outlive this object. */
    void SetUpsamplers(HalfBandUpsampler& twoTimes, HalfBandUpsampler& fourTimes) noexcept;

    /** Takes `other` in place of the storage in use, which `other` then holds. A Restart must follow. */
    void SwapStorage(Storage& other) noexcept;

    /** The stream is not started: both upsamplers are cleared, nothing is pending or playing, and the
        capture buffer, now `length` samples per channel, reads as zero. */
    void Restart(int length) noexcept;

    /** The engine writes sample `index` of the capture buffer. */
    void Write(float* const* capture, int index, float left, float right) noexcept
    {
        captured.BeforeWrite(capture, index);
        capture[0][index] = left;
        capture[1][index] = right;
        if (index < frontier || tracked < trackLimit)
            WroteSlow(capture, index);
    }

    /** Upsamples what is final below `limit` (within the budget), with the upsampler the speed asks for. */
    void Advance(float* const* capture, int limit, bool quarter) noexcept;

    /** The capture: the stretched block of the whole capture buffer (`length` samples per channel), or an
        empty block when nothing was written to the buffer since the restart: its stretched block is
        silence. */
    juce::dsp::AudioBlock<float> Capture(float* const* capture, int length, bool quarter) noexcept;

    /** Captures that had to upsample most of their block at once, for tests. */
    int GetFullCaptures() const noexcept { return fullCaptures; }
    /** Captures soon after the previous one that were mended in place, for tests. */
    int GetMendedCaptures() const noexcept { return mendedCaptures; }
    /** Samples of the capture buffer zeroed since construction (its lazy clearing), for tests. */
    int64_t GetZeroedSamples() const noexcept { return captured.GetZeroedSamples(); }

private:
    static constexpr int trackLimit = 32;

    void WroteSlow(float* const* capture, int index) noexcept;
    void Switch(HalfBandUpsampler* upsampler) noexcept;
    void ProcessInto(HalfBandUpsampler& upsampler, float* const* capture, int from, int to,
                     juce::AudioBuffer<float>& target) noexcept;
    void Rebuild(HalfBandUpsampler& upsampler, float* const* capture, int end) noexcept;
    bool MendInPlace(float* const* capture, int length) noexcept;

    HalfBandUpsampler* twoTimes = nullptr;
    HalfBandUpsampler* fourTimes = nullptr;
    // The upsampler the pending block is being made with, and its state at the block's start.
    HalfBandUpsampler* active = nullptr;
    HalfBandUpsampler::State startState;
    int frontier = 0; // capture samples [0, frontier) are upsampled into the pending buffer

    std::array<juce::AudioBuffer<float>, 2> buffers;
    LazyClear captured;                         // the capture buffer's chunks written since the restart
    int pending = 0;                            // index of the pending buffer; the other is playing
    HalfBandUpsampler* playingSource = nullptr; // what made the playing block; null before the first capture
    int playingLength = 0;

    // Samples written since the last capture, while there are few.
    std::array<int, trackLimit> writes{};
    int tracked = 0;
    int fullCaptures = 0;
    int mendedCaptures = 0;
};
