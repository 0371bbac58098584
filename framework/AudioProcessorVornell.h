#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <map>
#include <memory>
#include <vector>

namespace juce
{

/**
    Processor base of Vornell's effects. It turns the host's block calls into
    one ProcessPerBuffer call per block and one ProcessPerSample call per
    stereo sample pair, schedules PreCalculate after parameter changes, and
    saves and restores the parameters as a "settings" XML element.
*/
class AudioProcessorVornell : public AudioProcessor, public AudioProcessorParameter::Listener
{
public:
    struct StereoSample
    {
        float left = 0.0f;
        float right = 0.0f;
    };

    /** One stored program: a name and the attribute part of a "settings" element. */
    struct Preset
    {
        String name;
        String settingsText;
    };

    /** Longest block handed to ProcessPerBuffer at a time; longer host blocks are processed in pieces. */
    static constexpr int maximumHookBlock = 524288;
    /** PreCalculate runs at least once every this many sample pairs (the counter restarts at 1). */
    static constexpr int32 preCalculatePeriod = 4194304;
    /** The system's own version number, saved in the state and shown in the editor. */
    static constexpr int pluginVersion = 326;

    explicit AudioProcessorVornell(const BusesProperties& buses);
    ~AudioProcessorVornell() override;

    // Hooks for the effect.
    virtual void PreCalculate() = 0;
    virtual StereoSample ProcessPerSample(StereoSample in) = 0;
    virtual void ProcessPerBuffer(AudioBuffer<float>& buffer, int numSamples);

    void parameterValueChanged(int parameterIndex, float newValue) override;
    void parameterGestureChanged(int parameterIndex, bool gestureIsStarting) override;

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock(AudioBuffer<float>& buffer, MidiBuffer& midi) override;
    using AudioProcessor::processBlock;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const String getProgramName(int index) override;
    void changeProgramName(int index, const String& newName) override;
    void getStateInformation(MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    /** Whether a block can be handed to the framework's XML reader: sane length field, valid UTF-8 text, few tags. */
    static bool IsReadableStateBlock(const void* data, int sizeInBytes);

    /** A normalised value as the saved state stores it: four decimals and a point, in any locale. */
    static String FormatStoredValue(float normalised);

    /** A stored value back: a decimal comma (from a host running under a comma locale) is read as a point. */
    static double ParseStoredValue(const String& text);

    /** The "daw" information attribute for a host executable path. */
    static String HostPathTail(const String& hostPath);

    double lastValidSampleRate = 96000.0;
    int32 preCalculateCounter = 0;
    std::atomic<bool> parametersChanged{true};
    std::map<String, String> rememberedAttributes;
    std::vector<Preset> presets;
    int32 currentProgram = 0;
    int32 lastLoadedProgram = -1;
    MemoryBlock programStateBlock{65536};
    /** The factor the current oversampler was built for (float, as stored); compared with the request below. */
    float oversamplerFactor = 1.0f;
    int64 maximumBlockSize = 32768;
    std::unique_ptr<dsp::Oversampling<float>> oversampler;
    /** The factor the effect asks for: 1 means none. The oversampler is rebuilt when the two differ. */
    int32 oversamplingFactor = 1;
    bool listenersRegistered = false;

protected:
    /** Registers this object as listener of every parameter with an ID, once. */
    void RegisterListeners();

private:
    void RefreshOversampler(int numChannels);
    void EnsureDefaultProgram();
    void ProcessSamples(float* left, float* right, int numSamples);
    void ProcessDirect(AudioBuffer<float>& buffer, float* right, int start, int numSamples);
    void ProcessOversampled(AudioBuffer<float>& buffer, bool stereo, int start, int numSamples);

    // Channels the oversampler was built for; later blocks never hand it more.
    int oversamplerChannels = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AudioProcessorVornell)
};

} // namespace juce
