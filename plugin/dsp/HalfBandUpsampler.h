#pragma once

#include "HalfBandKernels.h"

#include <array>
#include <cstdint>

/**
    Two-times or four-times upsampling with half-band FIR stages.

    Bit-identical to juce::dsp::Oversampling<float> built with
    filterHalfBandFIREquiripple, not maximum quality and without integer
    latency: the same coefficients (taken from JUCE's own filter design), and
    for every output the same float operations in the same order. What it adds
    is what the playback engine needs to spread a block's upsampling over
    time: it writes into memory the caller owns, takes any number of samples
    per call, and its filter state can be saved, restored, or rebuilt from the
    most recent input samples.
*/
class HalfBandUpsampler
{
public:
    static constexpr int maxChannels = 2;
    static constexpr int maxStages = 2;
    /** Input samples that go through the filters in one pass; longer calls are cut into such steps. */
    static constexpr int step = 64;

    /** `numStages` 1 upsamples two times, 2 four times. */
    explicit HalfBandUpsampler(int numStages);

    int GetFactor() const noexcept { return 1 << numStages; }

    /** Clears the filter state, as after construction. */
    void Reset() noexcept;

    /** Upsamples `numSamples` of each channel into `output`, which takes GetFactor() * numSamples per channel. */
    void Process(const float* const* input, int numChannels, int numSamples, float* const* output) noexcept;

    /** How many input samples before a position decide the filter state there. */
    int GetHistoryLength() const noexcept { return historyLength; }

    /**
        Sets the state to the one that processing a signal up to (not including) sample `end` leaves
        behind: since the filters have finite memory, that state depends only on the samples
        input[c][end - GetHistoryLength()] to input[c][end - 1], which are all this reads.
        Requires end >= GetHistoryLength().
    */
    void Rebuild(const float* const* input, int numChannels, int end) noexcept;

    /** The whole filter state, to undo processing that turned out not to be wanted. */
    struct State
    {
        static constexpr int capacity = 64;
        std::array<std::array<std::array<float, capacity>, maxChannels>, maxStages> history{};
    };
    void Save(State& state) const noexcept;
    void Restore(const State& state) noexcept;

    /** Input samples that went through the first stage since construction, to check the work done per call. */
    int64_t GetProcessedSamples() const noexcept { return processed; }

    /** The inner loop in use: the fastest this machine has, unless a test or benchmark picks another. */
    void SetPath(HalfBandKernels::Path path) noexcept { kernel = HalfBandKernels::For(path); }

    /** Coefficients of one stage as JUCE designs them (all taps, odd length). */
    static const float* DesignedCoefficients(int stage, int& numTaps);

private:
    struct Stage
    {
        int window = 0;                                    // doubled input samples one even output reads
        int taps = 0;                                      // coefficient pairs per even output: window / 2
        std::array<float, State::capacity> coefficients{}; // every second designed tap, from the first
        float centre = 0.0f;                               // the middle designed tap, for the odd outputs
        // Per channel: the last window - 1 doubled inputs, then room for one step's inputs.
        std::array<std::array<float, State::capacity + 2 * step>, maxChannels> line{};
    };

    void RunStage(Stage& stage, int channel, int numInputs, float* output) noexcept;

    int numStages;
    HalfBandKernels::Kernel kernel = HalfBandKernels::For(HalfBandKernels::Fastest());
    int historyLength = 0;
    std::array<Stage, maxStages> stages;
    std::array<float, 2 * step> firstStageOutput{};
    int64_t processed = 0;
};
