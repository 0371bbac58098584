#pragma once

#include "FilePlayer.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <atomic>

/** Peak and RMS of the blocks since it was last read, in full-scale units, for a level meter. */
class LevelMeter
{
public:
    /** Audio thread. */
    void Measure(const float* const* channels, int numChannels, int numSamples);

    struct Reading
    {
        float peak = 0.0f, rms = 0.0f;
    };
    /** Message thread: the levels since the last reading (and clears them). */
    Reading Take();

    static float Decibels(float level) { return level > 0.0f ? 20.0f * std::log10(level) : -120.0f; }

private:
    std::atomic<float> peak{0.0f};
    std::atomic<double> sumOfSquares{0.0};
    std::atomic<juce::int64> count{0};
};

/**
    The Standalone program's audio: the device's callback feeds the processor
    either the file player or the device's input (muted unless the user lets it
    through, against feedback), measures the levels going in and coming out,
    and keeps the processor's play head on the player.
*/
class ListeningStation : public juce::AudioIODeviceCallback
{
public:
    explicit ListeningStation(juce::AudioProcessor& processor);
    ~ListeningStation() override;

    enum class Source
    {
        file,
        input
    };
    void SetSource(Source source) { currentSource = source; }
    Source GetSource() const { return currentSource.load(); }
    void SetInputMuted(bool muted) { inputMuted = muted; }
    bool IsInputMuted() const { return inputMuted.load(); }

    FilePlayer& Player() { return player; }
    LevelMeter& InputMeter() { return inputMeter; }
    LevelMeter& OutputMeter() { return outputMeter; }

    void audioDeviceIOCallbackWithContext(const float* const* inputChannelData, int numInputChannels,
                                          float* const* outputChannelData, int numOutputChannels, int numSamples,
                                          const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart(juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    /** Prepares the player and the processor for a rate and a largest block (also what tests call). */
    void Prepare(double sampleRate, int blockSize);
    /** Stops: the processor releases its resources. */
    void Release();

private:
    juce::AudioProcessor& processor;
    FilePlayer player;
    juce::AudioBuffer<float> feed{2, 0};
    juce::MidiBuffer midi;
    std::atomic<Source> currentSource{Source::file};
    std::atomic<bool> inputMuted{true};
    LevelMeter inputMeter, outputMeter;
};
