#pragma once

// The one render loop that the tests, the benchmarks and the tools share: a
// processor (the effect itself, or a module loaded from disk) played in host
// blocks while a play head moves on. Needs no plug-in format.
#include "HostPlayHead.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

namespace lumivex
{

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

/** Thread CPU time in seconds, for timing single block calls. */
double ThreadCpuSeconds();

} // namespace lumivex
