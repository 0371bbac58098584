#pragma once

#include "FilePlayer.h"
#include "LevelMeter.h"
#include "OutputTap.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <optional>
#include <vector>

class LumivexAudioProcessor;

/**
    The Standalone program's audio: the device's callback feeds the effect
    either the file player or the device's input (muted unless the user lets
    it through, against feedback), measures the levels going in and coming
    out, and keeps the effect's play head on the player.

    The callback never waits, locks or allocates: blocks longer than the
    device announced are processed in pieces, and the effect's memory for the
    grid's slowest tempo is reserved on the message thread (SetGrid) while the
    callback, for those few milliseconds, passes the audio through unprocessed
    instead of calling the effect. The two sides agree on that through two
    flags (HoldEffect), not a lock.

    A/B: the effect always runs; what is heard switches between its output
    and the plain signal that went into it, at the effect's next block start
    (at once while neither slowed mode is on), with a 5 ms equal-power
    crossfade. What is heard also goes to an OutputTap for the spectrogram.
*/
class ListeningStation : public juce::AudioIODeviceCallback
{
public:
    /** `readingThreads` as for FilePlayer (false: the test drives the reading). */
    explicit ListeningStation(LumivexAudioProcessor& processor, bool readingThreads = true);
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

    /** Message thread: the file's grid, with the effect's memory for its slowest tempo reserved first. */
    void SetGrid(const TempoMap& grid);

    /** Message thread: hear the plain signal (true) or the effect (false), from the next block start. */
    void SetPlain(bool plain) { wantPlain.store(plain); }
    /** What is heard now (true: the plain signal); differs from what was asked until the switch is made. */
    bool IsPlain() const { return playingPlain.load(); }
    bool IsSwitchPending() const { return wantPlain.load() != playingPlain.load(); }
    static constexpr double crossfadeSeconds = 0.005;

    FilePlayer& Player() { return player; }
    OutputTap& Tap() { return tap; }
    LevelMeter& InputMeter() { return inputMeter; }
    LevelMeter& OutputMeter() { return outputMeter; }

    void audioDeviceIOCallbackWithContext(const float* const* inputChannelData, int numInputChannels,
                                          float* const* outputChannelData, int numOutputChannels, int numSamples,
                                          const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart(juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    /** The device period the station asks for at 48 kHz (and in proportion at other rates): 1024 frames ride
        out a busy machine, and the station needs no low latency (Audio... sets less). */
    static constexpr int preferredPeriod = 1024;

    /** Prepares the player and the effect for a rate and a largest block (also what tests call). */
    void Prepare(double sampleRate, int blockSize);
    /** Device callbacks so far: a device that stops calling back has gone (see StationDevices). */
    std::uint64_t GetCallbackCount() const { return callbacks.load(std::memory_order_relaxed); }
    /** Stops: the effect releases its resources. */
    void Release();

private:
    /** Runs `work` on the calling thread while the audio callback leaves the effect alone. */
    template <typename Work> void HoldEffect(Work&& work);
    void Process(const float* const* input, int numInputChannels, float* const* output, int numOutputChannels,
                 int offset, int numSamples, bool effectHeld);
    /** Where in the piece just processed the switch between effect and plain starts (numSamples: not in it). */
    int SwitchPoint(int numSamples) const;
    /** Mixes the plain signal into the effect's output as A/B asks. */
    void ApplyAB(juce::AudioBuffer<float>& block, int numSamples);

    LumivexAudioProcessor& processor;
    FilePlayer player;
    juce::AudioBuffer<float> feed{2, 0}, plainFeed{2, 0};
    juce::MidiBuffer midi;
    std::atomic<Source> currentSource{Source::file};
    std::atomic<bool> inputMuted{true};
    // The hold: the message thread raises `effectHeld` and waits while `inCallback` is set.
    std::atomic<bool> effectHeld{false}, inCallback{false};
    std::atomic<bool> prepared{false};
    std::atomic<std::uint64_t> callbacks{0};
    LevelMeter inputMeter, outputMeter;
    OutputTap tap;
    // A/B: asked for on the message thread; heard, and the crossfade's progress, on the audio thread.
    std::atomic<bool> wantPlain{false}, playingPlain{false};
    int crossfadeFrames = 240, crossfadeDone = -1; // -1: no crossfade under way
    // The equal-power gains of every crossfade frame, worked out when the device starts: the callback makes no
    // call into libm, whose code pages a first call there would fault in (seen as a page fault in the callback).
    struct Gains
    {
        float plain = 0.0f, effect = 1.0f;
    };
    static Gains GainsFor(float plainShare);
    std::vector<Gains> toPlainGains, toEffectGains;
    Gains allPlain, allEffect;
};
