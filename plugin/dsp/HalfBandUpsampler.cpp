#include "HalfBandUpsampler.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cstring>

const float* HalfBandUpsampler::DesignedCoefficients(int stage, int& numTaps)
{
    // The transition widths and stop-band gains juce::dsp::Oversampling gives
    // its stages when not at maximum quality, with the same float arithmetic.
    const auto design = [](int n)
    {
        const auto transition = 0.12f * (n == 0 ? 0.5f : 1.0f);
        const auto gain = -70.0f + 8.0f * (float) n;
        return juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod(transition, gain);
    };
    static const auto first = design(0);
    static const auto second = design(1);
    const auto& chosen = stage == 0 ? first : second;
    numTaps = (int) chosen->getFilterOrder() + 1;
    return chosen->getRawCoefficients();
}

HalfBandUpsampler::HalfBandUpsampler(int stageCount) : numStages(juce::jlimit(1, maxStages, stageCount))
{
    for (int s = 0; s < numStages; ++s)
    {
        int n = 0;
        const float* fir = DesignedCoefficients(s, n);
        // A half-band design has 4k + 3 taps: every second one is zero but the middle.
        jassert(n % 4 == 3 && (n + 1) / 2 <= State::capacity);
        auto& stage = stages[(size_t) s];
        stage.window = (n + 1) / 2;
        stage.taps = stage.window / 2;
        for (int k = 0; k < stage.taps; ++k)
            stage.coefficients[(size_t) k] = fir[2 * k];
        stage.centre = fir[n / 2];
    }
    // The first stage's history, plus the inputs whose first-stage outputs fill the second's.
    historyLength = stages[0].window - 1;
    if (numStages > 1)
        historyLength += stages[1].window / 2;
}

void HalfBandUpsampler::Reset() noexcept
{
    // The history is the whole state: the rest of each line is written before it is read. (A restart
    // of the engine resets four upsamplers; it costs a few hundred samples, not a few thousand.)
    for (int s = 0; s < numStages; ++s)
        for (auto& line : stages[(size_t) s].line)
            std::fill_n(line.begin(), stages[(size_t) s].window - 1, 0.0f);
}

void HalfBandUpsampler::RunStage(Stage& stage, int channel, int numInputs, float* output) noexcept
{
    float* line = stage.line[(size_t) channel].data();
    kernel(line, numInputs, stage.window, stage.coefficients.data(), stage.taps, stage.centre, output);
    // The newest inputs become the history of the next pass.
    std::memmove(line, line + numInputs, sizeof(float) * (size_t) (stage.window - 1));
}

void HalfBandUpsampler::Process(const float* const* input, int numChannels, int numSamples,
                                float* const* output) noexcept
{
    jassert(numChannels <= maxChannels);
    const int factor = GetFactor();
    for (int done = 0; done < numSamples; done += step)
    {
        const int n = std::min(step, numSamples - done);
        for (int c = 0; c < numChannels; ++c)
        {
            auto& first = stages[0];
            float* line = first.line[(size_t) c].data() + first.window - 1;
            for (int i = 0; i < n; ++i)
                line[i] = 2 * input[c][done + i];
            if (numStages == 1)
            {
                RunStage(first, c, n, output[c] + factor * done);
                continue;
            }
            RunStage(first, c, n, firstStageOutput.data());
            auto& second = stages[1];
            float* secondLine = second.line[(size_t) c].data() + second.window - 1;
            for (int i = 0; i < 2 * n; ++i)
                secondLine[i] = 2 * firstStageOutput[(size_t) i];
            RunStage(second, c, 2 * n, output[c] + factor * done);
        }
    }
    processed += numSamples;
}

void HalfBandUpsampler::Rebuild(const float* const* input, int numChannels, int end) noexcept
{
    jassert(end >= historyLength && numChannels <= maxChannels);
    auto& first = stages[0];
    const int firstHistory = first.window - 1;
    const int lead = historyLength - firstHistory; // inputs whose first-stage outputs the second stage remembers
    for (int c = 0; c < numChannels; ++c)
    {
        const float* x = input[c] + end - historyLength;
        float* line = first.line[(size_t) c].data();
        for (int i = 0; i < firstHistory + lead; ++i)
            line[i] = 2 * x[i];
        if (numStages == 1)
            continue;
        RunStage(first, c, lead, firstStageOutput.data());
        auto& second = stages[1];
        const int secondHistory = second.window - 1;
        float* secondLine = second.line[(size_t) c].data();
        for (int i = 0; i < secondHistory; ++i)
            secondLine[i] = 2 * firstStageOutput[(size_t) (2 * lead - secondHistory + i)];
    }
    processed += lead;
}

void HalfBandUpsampler::Save(State& state) const noexcept
{
    for (int s = 0; s < numStages; ++s)
        for (int c = 0; c < maxChannels; ++c)
            std::copy_n(stages[(size_t) s].line[(size_t) c].begin(), stages[(size_t) s].window - 1,
                        state.history[(size_t) s][(size_t) c].begin());
}

void HalfBandUpsampler::Restore(const State& state) noexcept
{
    for (int s = 0; s < numStages; ++s)
        for (int c = 0; c < maxChannels; ++c)
            std::copy_n(state.history[(size_t) s][(size_t) c].begin(), stages[(size_t) s].window - 1,
                        stages[(size_t) s].line[(size_t) c].begin());
}
