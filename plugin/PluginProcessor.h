#pragma once

#include "AudioParameterFloatVornell.h"
#include "AudioProcessorVornell.h"
#include "dsp/BlockPhaseTable.h"
#include "dsp/EngineMemorySupply.h"
#include "dsp/HalfBandUpsampler.h"
#include "dsp/StreamStretcher.h"
#include "dsp/TempoGrid.h"

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

/**
    The listening aid: "Half Speed" and "Quarter Speed" replay the input one or
    two octaves lower, block by block on the host's tempo grid; "Noise & Clicks"
    turns clicks and noise into a loud signal.
*/
class LumivexAudioProcessor : public juce::AudioProcessorVornell
{
public:
    LumivexAudioProcessor();
    ~LumivexAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    void PreCalculate() override;
    StereoSample ProcessPerSample(StereoSample sample) override;
    void ProcessPerBuffer(juce::AudioBuffer<float>& buffer, int numSamples) override;

    /** Half Speed or Quarter Speed is on: the input is replayed slowed down. */
    bool IsSlowed() const noexcept { return IsOn(halfSpeedParameter) || IsOn(quarterSpeedParameter); }
    /** Where the effect puts its blocks now. */
    TempoGrid::BlockGrid GetBlockGrid() const;

    /** Slowed-down playback of one sample pair (defined in PluginProcessorHalfSpeed.h, for inlining). */
    forcedinline StereoSample ProcessHalfSpeed(StereoSample input);
    /** Noise emphasis of one sample pair. */
    StereoSample ProcessNoise(StereoSample input);
    /** Block length, capture buffers and block position from the host's tempo and position. */
    void UpdateRhythmInformation();
    /** The same from a position already taken from the play head. */
    void UpdateRhythmInformation(const juce::AudioPlayHead::PositionInfo& position);

    /** Samples per channel the capture buffers, the stretchers' blocks and the gain table can take without allocating.
     */
    int GetEngineCapacity() const { return engineCapacity; }
    /** The capacity the longest block ("bar") needs at a tempo and the prepared sample rate. */
    int EngineCapacityFor(double quarterNotesPerMinute) const;
    /** Reserves that capacity with headroom (`reservedHeadroom`), so that the tempo and tempi somewhat
        slower can be played without waiting for memory. Not while a block call may run: from
        prepareToPlay, or from a program that holds its audio thread off meanwhile. */
    void ReserveForTempo(double quarterNotesPerMinute);
    /** What the message thread does on a timer while the effect is prepared: frees the memory the audio
        thread gave back and makes the memory it asked for. Tests call it where a host's message thread
        would run. */
    void ServeEngineMemory() { memorySupply.Serve(); }

    /** Memory reserved when playback is prepared: for the "bar" block at the tempo, times this (tempi down to
        8/9 of it need nothing more)... */
    static constexpr double reservedHeadroom = 1.125;
    /** ...and the audio thread asks the message thread for more once the "bar" block at the current tempo
        needs more than this share of what is there or on its way (a tempo 6 % slower than prepared)... */
    static constexpr double growthThreshold = 0.95;
    /** ...for that block times this. A ritardando's memory is ready before its blocks need it. */
    static constexpr double grownHeadroom = 1.25;

    juce::AudioParameterBool* noiseParameter = nullptr;
    juce::AudioParameterBool* halfSpeedParameter = nullptr;
    juce::AudioParameterBool* quarterSpeedParameter = nullptr;
    juce::AudioParameterBool* blendParameter = nullptr;
    juce::AudioParameterFloatVornell* blockSizeParameter = nullptr;
    juce::AudioParameterFloatVornell* fadeOffsetParameter = nullptr;
    std::vector<std::string> blockSizeNames;
    // The same four toggles by index, in the order the editor's buttons follow; the engine reads them by name.
    std::array<juce::AudioParameterBool*, 4> toggleParameters{};
    StereoSample previousInput;
    std::unique_ptr<HalfBandUpsampler> upsampler2xA;
    std::unique_ptr<HalfBandUpsampler> upsampler2xB;
    std::unique_ptr<HalfBandUpsampler> upsampler4xA;
    std::unique_ptr<HalfBandUpsampler> upsampler4xB;
    std::atomic<bool> resyncRequested{true};
    juce::int32 blockPosition = 0;
    double lastPpqPosition = -10000.0;
    bool streamAReady = false;
    bool streamBReady = false;
    // Three block lengths that differ on purpose: blockLength is what the tempo asks
    // for now; appliedBlockLength is what the capture buffers were last sized for,
    // and the buffers' own length (what the engine cycles with) equals it. Drifts of
    // up to 5 samples move only blockLength.
    juce::int32 blockLength = 0;
    juce::int32 appliedBlockLength = 0;
    juce::AudioBuffer<float> captureA;
    juce::AudioBuffer<float> captureB;
    juce::dsp::AudioBlock<float> stretchedA;
    juce::dsp::AudioBlock<float> stretchedB;
    // Each stream's next stretched block, upsampled while its capture buffer fills.
    StreamStretcher stretcherA;
    StreamStretcher stretcherB;

private:
    static bool IsOn(const juce::AudioParameterBool* toggle) { return toggle->get(); }

    /** Where the blend taps of a stretched block lie: its length and the spacing of two or four taps. */
    struct TapLayout
    {
        TapLayout() = default;
        explicit TapLayout(const juce::dsp::AudioBlock<float>& block)
            : length(block.getNumSamples()), half(length / 2), quarter(length / 4)
        {
        }
        /** A silent block: nothing stored, every tap is +0.0. */
        bool Silent() const noexcept { return length == 0; }
        /** The tap `step` after `index`: every index stays below the length, so one subtraction wraps it. */
        size_t Next(size_t index, size_t step) const noexcept
        {
            const size_t next = index + step;
            return next >= length ? next - length : next;
        }
        size_t length = 0, half = 0, quarter = 0;
    };

    /** Whether the capture buffers can take `length` samples now: with the memory in use, with memory the
        message thread made ready, or, offline, with memory grown at once. In real time a longer block than
        that waits, with the current length kept, until the message thread has made the memory. */
    bool MakeRoomFor(int length);
    /** Grows the engine's memory to `capacity` at once (it allocates); false if that fails. */
    bool GrowNow(int capacity);
    /** Puts `memory` in use and the memory it replaces into `memory`; both streams restart. */
    void UseEngineMemory(EngineMemory& memory) noexcept;
    /** Asks the message thread for memory once the "bar" block at `quarterNotesPerMinute` nears the capacity. */
    void AskForMemoryAhead(double sampleRate, double quarterNotesPerMinute) noexcept;
    /** Both streams back to not started; the capture buffers read as zero. */
    void RestartStreams();

    // Serves the memory supply on the message thread while the effect is prepared.
    struct MemoryTimer : juce::Timer
    {
        explicit MemoryTimer(EngineMemorySupply& s) : supply(s) {}
        void timerCallback() override { supply.Serve(); }
        EngineMemorySupply& supply;
    };

    int engineCapacity = 0;
    bool preparing = false; // inside prepareToPlay, where the memory may grow at once
    EngineMemorySupply memorySupply;
    std::unique_ptr<MemoryTimer> memoryTimer;
    TapLayout tapsA, tapsB;
    // Position-dependent gains of the current block length, so that no sample divides or takes a root.
    BlockPhaseTable phaseTable;
    // Whether the host was playing or recording at the previous tempo update.
    bool wasMoving = false;
    /** The play head's position, if there is a play head and it gives one. */
    juce::Optional<juce::AudioPlayHead::PositionInfo> PlayHeadPosition() const;

    // The tempo the last block call's play head gave, for prepareToPlay's reservation.
    double lastBlockTempo = 120.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LumivexAudioProcessor)
};
