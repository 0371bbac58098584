#pragma once

#include "RenderLoop.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <functional>
#include <vector>

namespace testsupport
{
/** A song whose tempo changes, at 48 kHz: what the host's play head does before each block. */
struct TempoChange
{
    const char* name;
    float blockSize; // "Block Size"
    int seconds;
    std::function<void(lumivex::HostPlayHead&, const lumivex::BlockInfo&)> beforeBlock;
};

/** Ramps both ways, steps past the memory reserved for 120 quarter notes per minute and back, a ramp while
    the transport stands still and then plays, and jitter of a few samples around the resize threshold. The
    reference renderings of tempo changes are made of these: they must not change. */
inline std::vector<TempoChange> TempoChanges()
{
    const auto timeOf = [](const lumivex::BlockInfo& block) { return block.start / 48000.0; };
    // The tempo moves linearly from `from` to `to` between t0 and t1 seconds.
    const auto ramp = [timeOf](double from, double to, double t0, double t1)
    {
        return [=](lumivex::HostPlayHead& head, const lumivex::BlockInfo& block)
        {
            const double x = juce::jlimit(0.0, 1.0, (timeOf(block) - t0) / (t1 - t0));
            head.info.setBpm(from + (to - from) * x);
        };
    };
    return {
        // A bar at 60 is twice the memory reserved for 120.
        {"ramp-down-bar", 0.0f, 5, ramp(120.0, 60.0, 0.5, 3.5)},
        {"ramp-up-8th", 0.75f, 4, ramp(60.0, 120.0, 0.5, 3.0)},
        // Slow enough that blocks are captured and played between restarts.
        {"ramp-down-16th-slow", 1.0f, 4, ramp(120.0, 117.0, 0.0, 4.0)},
        {"steps-bar", 0.0f, 5,
         [timeOf](lumivex::HostPlayHead& head, const lumivex::BlockInfo& block)
         { head.info.setBpm(timeOf(block) < 0.5 ? 120.0 : (timeOf(block) < 3.5 ? 70.0 : 120.0)); }},
        {"steps-4th", 0.5f, 4,
         [timeOf](lumivex::HostPlayHead& head, const lumivex::BlockInfo& block)
         { head.info.setBpm(timeOf(block) < 1.5 ? 120.0 : (timeOf(block) < 2.5 ? 70.0 : 140.0)); }},
        {"stopped-ramp-then-play", 0.0f, 4,
         [timeOf, ramp](lumivex::HostPlayHead& head, const lumivex::BlockInfo& block)
         {
             head.info.setIsPlaying(timeOf(block) >= 2.0);
             ramp(120.0, 80.0, 0.0, 2.0)(head, block);
         }},
        // A 8th is about 100 samples longer per quarter note per minute slower: these move it 1 to 8 samples.
        {"jitter-8th", 0.75f, 3,
         [](lumivex::HostPlayHead& head, const lumivex::BlockInfo& block)
         { head.info.setBpm(120.0 + 0.08 * std::sin(0.7 * block.index) - 0.01 * (block.index % 3)); }},
    };
}
} // namespace testsupport
