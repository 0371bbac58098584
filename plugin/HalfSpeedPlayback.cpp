// The slowed-down playback engine of LumivexAudioProcessor: captures blocks of
// the input, stretches them two or four times with the upsamplers, and plays
// each stretched block during the following block period.
#include "PluginProcessor.h"

#include "dsp/PlaybackGains.h"

#include <new>

namespace
{
constexpr float outputLimit = 9.9f;

inline float LimitOutput(float x) noexcept
{
    return x < -outputLimit ? -outputLimit : (x > outputLimit ? outputLimit : x);
}
} // namespace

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
        stretcherA.Reserve(samples);
        stretcherB.Reserve(samples);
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

namespace
{
// Sample index of each tap, two or four spread evenly over a stretched block.
// Every start lies below 2 * length, so one subtraction replaces a modulo.
inline void TapIndices(size_t start, size_t length, int taps, size_t* indices) noexcept
{
    const size_t step = length / (size_t) taps;
    for (int j = 0; j < taps; ++j)
    {
        const size_t index = start + (size_t) j * step;
        indices[j] = index >= length ? index - length : index;
    }
}
} // namespace

juce::AudioProcessorVornell::StereoSample LumivexAudioProcessor::ProcessHalfSpeed(StereoSample input)
{
    const int L = captureA.getNumSamples();
    if (L <= 0)
        return {LimitOutput(input.left), LimitOutput(input.right)};

    const int H = L / 2;
    const bool quarter = IsOn(toggleParameters[2]);
    // The position only ever moves on by one, so a modulo is needed only after a re-alignment.
    int p = blockPosition;
    if ((juce::uint32) p >= (juce::uint32) L)
        p = (int) ((juce::uint32) p % (juce::uint32) L);

    const auto* const* capturedA = captureA.getArrayOfReadPointers();
    const auto* const* capturedB = captureB.getArrayOfReadPointers();
    // The stretchers upsample each stream's next block as it is written: a
    // capture only finishes the last few samples.
    const bool advance = (p & (StreamStretcher::advancePeriod - 1)) == 0;

    if (p == 0)
    {
        stretchedA = stretcherA.Capture(capturedA, L, quarter);
        streamAReady = true;
    }

    if (!streamAReady)
    {
        // Nothing is written until stream A starts: all of A's buffer is final,
        // and B's first half, which B reads before what A's start will write.
        if (advance)
        {
            stretcherA.Advance(capturedA, L, quarter);
            stretcherB.Advance(capturedB, H, quarter);
        }
        blockPosition = p + 1;
        return {LimitOutput(input.left), LimitOutput(input.right)};
    }

    if (p == H)
    {
        stretchedB = stretcherB.Capture(capturedB, captureB.getNumSamples(), quarter);
        streamBReady = true;
    }

    const int pB = p + H >= L ? p + H - L : p + H;
    captureA.getWritePointer(0)[p] = input.left;
    captureA.getWritePointer(1)[p] = input.right;
    captureB.getWritePointer(0)[pB] = input.left;
    captureB.getWritePointer(1)[pB] = input.right;
    stretcherA.Wrote(capturedA, p);
    stretcherB.Wrote(capturedB, pB);
    if (advance)
    {
        // Stream B captures at position H, so its samples become final in the
        // order of its own index, except that with an odd length the sample
        // written at its capture sits at the last index and is read last.
        const bool lastOfOddB = (L & 1) != 0 && pB == L - 1;
        stretcherA.Advance(capturedA, p + 1 - StreamStretcher::lag, quarter);
        stretcherB.Advance(capturedB, lastOfOddB ? 0 : pB + 1 - StreamStretcher::lag, quarter);
    }

    const double phase = (double) p / (double) L;
    const double t = PlaybackGains::EdgeDistance(phase);

    float out[2];
    if (!IsOn(blendParameter))
    {
        const double g = PlaybackGains::EdgeGain(blockLength, t, quarter);
        for (size_t c = 0; c < 2; ++c)
            out[c] = (float) ((double) stretchedA.getChannelPointer(c)[p] * g);
    }
    else
    {
        const float wA = PlaybackGains::BlendWeight(t, quarter);
        const float wB = PlaybackGains::BlendWeight(PlaybackGains::MiddleDistance(phase), quarter);
        const int taps = quarter ? 4 : 2;
        size_t tapsA[4], tapsB[4];
        TapIndices((size_t) p, stretchedA.getNumSamples(), taps, tapsA);
        if (streamBReady)
            TapIndices((size_t) (H + p), stretchedB.getNumSamples(), taps, tapsB);

        for (size_t c = 0; c < 2; ++c)
        {
            const float* a = stretchedA.getChannelPointer(c);
            float sumA = 0.0f;
            for (int j = 0; j < taps; ++j)
                sumA += a[tapsA[j]];
            float result = quarter ? (float) ((double) sumA * (double) wA) : sumA * wA;

            if (streamBReady)
            {
                const float* b = stretchedB.getChannelPointer(c);
                float sumB = 0.0f;
                for (int j = 0; j < taps; ++j)
                    sumB += b[tapsB[j]];
                result += (float) ((double) sumB * (double) wB);
            }
            out[c] = result;
        }
    }

    blockPosition = p + 1;
    return {LimitOutput(out[0]), LimitOutput(out[1])};
}
