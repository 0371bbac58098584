#pragma once

// The per-sample part of the slowed-down playback engine of
// LumivexAudioProcessor: captures blocks of the input, stretches them two or
// four times with the upsamplers, and plays each stretched block during the
// following block period. It runs for every sample pair, so it is defined
// here, where the per-sample routing can have it inlined: the call alone cost
// more than a third of the heaviest mode's time.
#include "PluginProcessor.h"

#include "dsp/PlaybackGains.h"

namespace HalfSpeedPlayback
{
constexpr float outputLimit = 9.9f;

inline float LimitOutput(float x) noexcept
{
    return x < -outputLimit ? -outputLimit : (x > outputLimit ? outputLimit : x);
}
} // namespace HalfSpeedPlayback

forcedinline juce::AudioProcessorVornell::StereoSample LumivexAudioProcessor::ProcessHalfSpeed(StereoSample input)
{
    using HalfSpeedPlayback::LimitOutput;
    const int L = captureA.getNumSamples();
    if (L <= 0)
        return {LimitOutput(input.left), LimitOutput(input.right)};

    const int H = L / 2;
    const bool quarter = IsOn(quarterSpeedParameter);
    // The position only ever moves on by one, so a modulo is needed only after a re-alignment.
    int p = blockPosition;
    if ((juce::uint32) p >= (juce::uint32) L)
        p = (int) ((juce::uint32) p % (juce::uint32) L);

    float* const* capturedA = captureA.getArrayOfWritePointers();
    float* const* capturedB = captureB.getArrayOfWritePointers();
    // The stretchers upsample each stream's next block as it is written: a
    // capture only finishes the last few samples. The phase table is filled at
    // the same pace.
    const bool advance = (p & (StreamStretcher::advancePeriod - 1)) == 0;
    if (phaseTable.GetLength() != L)
        phaseTable.SetLength(L);

    if (p == 0)
    {
        stretchedA = stretcherA.Capture(capturedA, L, quarter);
        tapsA = TapLayout(stretchedA);
        streamAReady = true;
    }

    if (!streamAReady)
    {
        // Nothing is written until stream A starts, so A's first capture is of
        // an empty buffer (silence, nothing to upsample), and B's first half,
        // which B reads before what A's start will write, is final.
        if (advance)
        {
            stretcherB.Advance(capturedB, H, quarter);
            phaseTable.Fill(StreamStretcher::advanceBudget);
        }
        blockPosition = p + 1;
        return {LimitOutput(input.left), LimitOutput(input.right)};
    }

    if (p == H)
    {
        stretchedB = stretcherB.Capture(capturedB, captureB.getNumSamples(), quarter);
        tapsB = TapLayout(stretchedB);
        streamBReady = true;
    }

    const int pB = p + H >= L ? p + H - L : p + H;
    stretcherA.Write(capturedA, p, input.left, input.right);
    stretcherB.Write(capturedB, pB, input.left, input.right);
    if (advance)
    {
        // Stream B captures at position H, so its samples become final in the
        // order of its own index, except that with an odd length the sample
        // written at its capture sits at the last index and is read last.
        const bool lastOfOddB = (L & 1) != 0 && pB == L - 1;
        stretcherA.Advance(capturedA, p + 1 - StreamStretcher::lag, quarter);
        stretcherB.Advance(capturedB, lastOfOddB ? 0 : pB + 1 - StreamStretcher::lag, quarter);
        phaseTable.Fill(StreamStretcher::advanceBudget);
    }

    const BlockPhaseTable::Entry phase = phaseTable.At(p);
    // A silent stretched block (a stream's first capture after a restart) is
    // not stored: its taps are +0.0, and +0.0 times a gain or a weight (never
    // negative) is +0.0.
    float out[2] = {0.0f, 0.0f};
    const bool blend = IsOn(blendParameter);
    if (!blend && !tapsA.Silent())
    {
        // The fade is a true double: the product is rounded once, to float.
        const double g = PlaybackGains::EdgeGain(blockLength, phase.edgeDistance, quarter);
        out[0] = (float) ((double) stretchedA.getChannelPointer(0)[p] * g);
        out[1] = (float) ((double) stretchedA.getChannelPointer(1)[p] * g);
    }
    else if (blend)
    {
        // Two floats multiply exactly in double, so rounding that product to
        // float gives the float product: the weights need no widening.
        const float constant = PlaybackGains::BlendConstant(quarter);
        const float wA = phase.edgeRoot * constant;
        const float wB = phase.middleRoot * constant;
        if (!tapsA.Silent())
        {
            const float* a0 = stretchedA.getChannelPointer(0);
            const float* a1 = stretchedA.getChannelPointer(1);
            if (quarter)
            {
                const size_t i0 = (size_t) p, i1 = tapsA.Next(i0, tapsA.quarter), i2 = tapsA.Next(i1, tapsA.quarter),
                             i3 = tapsA.Next(i2, tapsA.quarter);
                out[0] = (((0.0f + a0[i0]) + a0[i1]) + a0[i2] + a0[i3]) * wA;
                out[1] = (((0.0f + a1[i0]) + a1[i1]) + a1[i2] + a1[i3]) * wA;
            }
            else
            {
                const size_t i0 = (size_t) p, i1 = tapsA.Next(i0, tapsA.half);
                out[0] = ((0.0f + a0[i0]) + a0[i1]) * wA;
                out[1] = ((0.0f + a1[i0]) + a1[i1]) * wA;
            }
        }

        if (streamBReady && tapsB.Silent())
        {
            // Adding +0.0 turns a -0.0 from stream A into +0.0, as silent taps would.
            out[0] += 0.0f;
            out[1] += 0.0f;
        }
        else if (streamBReady)
        {
            const float* b0 = stretchedB.getChannelPointer(0);
            const float* b1 = stretchedB.getChannelPointer(1);
            const size_t e = (size_t) (H + p);
            // H + p lies below 2 * L, which is at most the block's length.
            const size_t j0 = e >= tapsB.length ? e - tapsB.length : e;
            if (quarter)
            {
                const size_t j1 = tapsB.Next(j0, tapsB.quarter), j2 = tapsB.Next(j1, tapsB.quarter),
                             j3 = tapsB.Next(j2, tapsB.quarter);
                out[0] += (((0.0f + b0[j0]) + b0[j1]) + b0[j2] + b0[j3]) * wB;
                out[1] += (((0.0f + b1[j0]) + b1[j1]) + b1[j2] + b1[j3]) * wB;
            }
            else
            {
                const size_t j1 = tapsB.Next(j0, tapsB.half);
                out[0] += ((0.0f + b0[j0]) + b0[j1]) * wB;
                out[1] += ((0.0f + b1[j0]) + b1[j1]) * wB;
            }
        }
    }

    blockPosition = p + 1;
    return {LimitOutput(out[0]), LimitOutput(out[1])};
}
