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
        for (auto* up : {upsampler2xA.get(), upsampler2xB.get(), upsampler4xA.get(), upsampler4xB.get()})
            up->initProcessing((size_t) samples);
    }
    catch (const std::bad_alloc&)
    {
        // Keep what we had; the caller leaves the current block length in place.
        captureA.setSize(2, appliedBlockLength, false, true, true);
        captureB.setSize(2, appliedBlockLength, false, true, true);
        streamAReady = streamBReady = false;
        return false;
    }

    engineCapacity = samples;
    // Sizing above was only to reserve memory; the buffers keep the applied length.
    captureA.setSize(2, appliedBlockLength, false, true, true);
    captureB.setSize(2, appliedBlockLength, false, true, true);
    // initProcessing reset the upsamplers, so running streams must start again.
    streamAReady = streamBReady = false;
    return true;
}

void LumivexAudioProcessor::StartStreamIfNeeded(bool& ready, juce::dsp::Oversampling<float>& up2x,
                                                juce::dsp::Oversampling<float>& up4x, int length)
{
    if (ready)
        return;
    // Memory for `length` is reserved, so these only clear the filters.
    up2x.reset();
    up4x.reset();
    up2x.initProcessing((size_t) length);
    up4x.initProcessing((size_t) length);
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

    if (p == 0)
    {
        StartStreamIfNeeded(streamAReady, *upsampler2xA, *upsampler4xA, L);
        auto& up = quarter ? *upsampler4xA : *upsampler2xA;
        stretchedA = up.processSamplesUp(
            juce::dsp::AudioBlock<const float>(captureA.getArrayOfReadPointers(), 2, 0, (size_t) L));
        streamAReady = true;
    }

    if (!streamAReady)
    {
        blockPosition = p + 1;
        return {LimitOutput(input.left), LimitOutput(input.right)};
    }

    if (p == H)
    {
        const int lengthB = captureB.getNumSamples();
        StartStreamIfNeeded(streamBReady, *upsampler2xB, *upsampler4xB, lengthB);
        auto& up = quarter ? *upsampler4xB : *upsampler2xB;
        stretchedB = up.processSamplesUp(
            juce::dsp::AudioBlock<const float>(captureB.getArrayOfReadPointers(), 2, 0, (size_t) lengthB));
        streamBReady = true;
    }

    const int pB = p + H >= L ? p + H - L : p + H;
    captureA.getWritePointer(0)[p] = input.left;
    captureA.getWritePointer(1)[p] = input.right;
    captureB.getWritePointer(0)[pB] = input.left;
    captureB.getWritePointer(1)[pB] = input.right;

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
