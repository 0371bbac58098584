#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

// What a host does around the effect, for the effect itself or for a module
// loaded from disk: the play head it moves, the one render loop that the tests,
// the benchmarks and the tools share, the modes they try, and parameters set as
// a host sets them. Needs no plug-in format: builds wherever JUCE's processors do.
namespace lumivex
{

/** A play head whose tempo, time signature, position and transport a host program sets. */
class HostPlayHead : public juce::AudioPlayHead
{
public:
    HostPlayHead();

    /** Back to 120 quarter notes per minute, 4/4, position 0, playing. */
    void Reset();

    juce::Optional<PositionInfo> getPosition() const override;

    /** Moves the position on by a number of samples at the current tempo, as a playing transport does. */
    void Advance(int numSamples, double sampleRate);

    PositionInfo info;
    bool hasPosition = true;
};

/** Where one host block lies in the audio being rendered. */
struct BlockInfo
{
    int index = 0;  // count of host blocks so far
    int start = 0;  // first sample of the block in the input
    int length = 0; // samples in the block
};

/** What a host does around each block call: automation, play head moves, progress, timing. */
struct RenderHooks
{
    /** Before the block is copied in and processed: parameter changes and play head moves go here. */
    std::function<void(const BlockInfo&)> before;
    /** After the block was processed and copied out; `callbackSeconds` is the thread CPU time of the
        block call alone when `timeCallbacks` is set, else 0. */
    std::function<void(const BlockInfo&, double callbackSeconds)> after;
    bool timeCallbacks = false;
};

/**
    Plays `input` through `processor` as a host does: in host blocks whose sizes repeat `blockPattern`,
    moving the play head on after each block, and collects the result in `output` (sized like the input).
    Works the same for the effect itself and for a module loaded through PluginHost.
*/
void RenderInBlocks(juce::AudioProcessor& processor, HostPlayHead& playHead, const juce::AudioBuffer<float>& input,
                    juce::AudioBuffer<float>& output, const std::vector<int>& blockPattern, double sampleRate,
                    const RenderHooks& hooks = {});

/** The same, returning a new output buffer. */
juce::AudioBuffer<float> RenderInBlocks(juce::AudioProcessor& processor, HostPlayHead& playHead,
                                        const juce::AudioBuffer<float>& input, const std::vector<int>& blockPattern,
                                        double sampleRate, const RenderHooks& hooks = {});

/** A combination of the four toggles. */
struct Mode
{
    const char* name;
    float noise, half, quarter, blend;
};

/** Every combination worth telling apart, from all off to everything on. */
extern const Mode modes[7];

/** Sets a parameter by its ID through the host-facing path, on the effect or on a hosted module.
    Returns false when there is no such parameter. */
bool SetParameter(juce::AudioProcessor& processor, const juce::String& id, float normalised);

/** Sets the four toggles of a mode. */
void ApplyMode(juce::AudioProcessor& processor, const Mode& mode);

/** Thread CPU time in seconds, for timing single block calls. */
double ThreadCpuSeconds();

/** The numeric VST3 parameter ID a JUCE plug-in derives from its string ID. */
juce::String Vst3ParameterId(const juce::String& id);

} // namespace lumivex
