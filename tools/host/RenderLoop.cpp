/*
 * Runs a whole buffer through a processor in blocks of varying length, moving a play head along
 * with it. Each turn processes a copy of the input in place, then copies the result to the output,
 * with optional hooks around the work. Nothing here prepares the processor, so the caller does
 * that first.
 */
#include "RenderLoop.h"

#include <algorithm>
#include <ctime>

namespace lumivex
{

double ThreadCpuSeconds()
{
    // Counts only the calling thread's CPU time, so just the difference of two readings on one
    // thread means something.
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1e-9 * (double) now.tv_nsec;
}

void RenderInBlocks(juce::AudioProcessor& processor, HostPlayHead& playHead, const juce::AudioBuffer<float>& input,
                    juce::AudioBuffer<float>& output, const std::vector<int>& blockPattern, double sampleRate,
                    const RenderHooks& hooks)
{
    jassert(!blockPattern.empty());
    const int channels = input.getNumChannels();
    const int total = input.getNumSamples();
    output.setSize(channels, total, false, false, true);
    // Sized for the longest block up front, so that the setSize in the loop need not allocate.
    const int longest =
        blockPattern.empty() ? 1 : std::max(1, *std::max_element(blockPattern.begin(), blockPattern.end()));
    juce::AudioBuffer<float> block(channels, longest);
    juce::MidiBuffer midi;
    BlockInfo info;
    for (size_t next = 0; info.start < total; info.start += info.length, ++info.index)
    {
        // The pattern repeats and the last block is cut short: {512, 64} over 1000 samples gives
        // 512, 64, 424. The minimum of 1 keeps a zero entry from stalling the loop.
        info.length = std::min(std::max(1, blockPattern.empty() ? 1 : blockPattern[next]), total - info.start);
        next = blockPattern.empty() ? 0 : (next + 1) % blockPattern.size();
        if (hooks.before)
            hooks.before(info);
        block.setSize(channels, info.length, false, false, true);
        for (int c = 0; c < channels; ++c)
            block.copyFrom(c, 0, input, c, info.start, info.length);
        const double started = hooks.timeCallbacks ? ThreadCpuSeconds() : 0.0;
        processor.processBlock(block, midi);
        const double seconds = hooks.timeCallbacks ? ThreadCpuSeconds() - started : 0.0;
        // Moves on only after processBlock, so the processor sees the position of the block's
        // first sample; the `after` hook sees the next block's.
        playHead.Advance(info.length, sampleRate);
        for (int c = 0; c < channels; ++c)
            output.copyFrom(c, info.start, block, c, 0, info.length);
        if (hooks.after)
            hooks.after(info, seconds);
    }
}

juce::AudioBuffer<float> RenderInBlocks(juce::AudioProcessor& processor, HostPlayHead& playHead,
                                        const juce::AudioBuffer<float>& input, const std::vector<int>& blockPattern,
                                        double sampleRate, const RenderHooks& hooks)
{
    juce::AudioBuffer<float> output;
    RenderInBlocks(processor, playHead, input, output, blockPattern, sampleRate, hooks);
    return output;
}

} // namespace lumivex
