/*
 * Collects benchmark results as the library reports them and turns them into comparison tables
 * once the run is over. The reporting hook files CPU seconds and counters under a name built from
 * function and arguments, and the printing code rebuilds the same names to look them up.
 * PrintRatios therefore has to come after the benchmarks have run, and the argument names and
 * their order must match the benchmark registrations. A filtered run leaves gaps in the maps,
 * which the lookups report as a negative time or a missing entry.
 */
#include "BenchmarkReport.h"

#include "HostParameters.h"

#include "dsp/HalfBandKernels.h"

#include <algorithm>
#include <cstdio>
#include <string>

void BenchmarkReport::ReportRuns(const std::vector<Run>& runs)
{
    // The base class prints the console table; without this call only the ratios would appear.
    ConsoleReporter::ReportRuns(runs);
    // Repetitions also deliver aggregates such as mean and standard deviation; the run type keeps
    // them out of the minimum, and the iteration test prevents a division by zero.
    for (const auto& run : runs)
        if (run.run_type == Run::RT_Iteration && run.iterations > 0)
        {
            // Of repeated runs the quickest: on a shared machine the others carry its neighbours' load.
            // Named by function and arguments only, so repetitions share a name.
            const auto key = run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
            const double seconds = run.cpu_accumulated_time / (double) run.iterations;
            const auto known = cpuSeconds.find(key);
            // Repetitions taking 0.0021, 0.0019 and 0.0024 s leave 0.0019.
            cpuSeconds[key] = known == cpuSeconds.end() ? seconds : std::min(known->second, seconds);
            // Unlike the times, counters are overwritten, so the last repetition's values stay.
            for (const auto& [name, counter] : run.counters)
                counters[key][name] = counter.value;
        }
}

double BenchmarkReport::CpuSeconds(const std::string& name) const
{
    const auto found = cpuSeconds.find(name);
    // No measured time is negative, so callers test for a value above zero before using it as a
    // divisor.
    return found == cpuSeconds.end() ? -1.0 : found->second;
}

void BenchmarkReport::PrintRatios() const
{
    const char* paths[] = {"scalar", "SSE2", "AVX2"};
    const auto fastest = (int) HalfBandKernels::Fastest();
    const auto floorOf = [this](int stages, int path)
    { return CpuSeconds("FloorUpsample/stages:" + std::to_string(stages) + "/path:" + std::to_string(path)); };

    std::printf("\nUpsampling floor: both streams' blocks, stereo, per second of 48 kHz audio (CPU ms)\n");
    std::printf("%-8s %10s %10s %10s %10s   %s\n", "factor", "JUCE", paths[0], paths[1], paths[2],
                "(times faster than JUCE)");
    for (int stages : {1, 2})
    {
        // Path -1 is the benchmark of JUCE's own oversampler, the baseline of the speedups.
        const double juce = floorOf(stages, -1);
        std::printf("%-8s %10.3f", stages == 1 ? "2x" : "4x", juce * 1e3);
        std::string speedups;
        for (int path = 0; path < 3; ++path)
        {
            const double ours = floorOf(stages, path);
            std::printf(" %10.3f", ours > 0.0 ? ours * 1e3 : -1.0);
            // The text is cut to four characters, not rounded: 3.456789 becomes 3.45 and 12.345678
            // becomes 12.3.
            speedups += ours > 0.0 ? " " + std::to_string(juce / ours).substr(0, 4) : " -";
        }
        std::printf("  %s\n", speedups.c_str());
    }

    std::printf("\nPer second of stereo 48 kHz audio (CPU ms), upsampling on the %s path\n", paths[fastest]);
    std::printf("%-14s %6s %10s %10s %10s %9s %8s\n", "mode", "block", "engine ms", "x realtime", "module ms",
                "vs floor", "vs peer");
    // Both start where the first real ratio replaces them: the peer ratio keeps its minimum, the
    // floor ratio its maximum.
    double worstPeerRatio = 1e30, worstFloorRatio = 0.0;
    for (int mode = 0; mode < 7; ++mode)
    {
        for (int block : {64, 512, 4096})
        {
            const auto args = "/mode:" + std::to_string(mode) + "/block:" + std::to_string(block);
            const double engine = CpuSeconds("Engine" + args);
            const double module = CpuSeconds("Module" + args);
            const double peer = CpuSeconds("RubberBandOctaveDown/block:" + std::to_string(block));
            // Also protects the divisions by engine below; a missing module, floor or peer only
            // prints -1 in its column.
            if (engine <= 0.0)
                continue;
            // The floor is the upsampling a speed mode cannot avoid, on the path the engine uses.
            const bool quarter = mode == 3 || mode == 5 || mode == 6;
            // Modes 0 and 1 get no floor and so stay out of the worst floor ratio.
            const bool slowed = mode >= 2;
            const double floor = slowed ? floorOf(quarter ? 2 : 1, fastest) : 0.0;
            if (floor > 0.0)
                worstFloorRatio = std::max(worstFloorRatio, engine / floor);
            if (peer > 0.0)
                worstPeerRatio = std::min(worstPeerRatio, peer / engine);
            // An iteration is one second of audio, so 0.002 s prints as 2 ms and 500 times real
            // time; a peer of 0.09 s gives 45.0.
            std::printf("%-14s %6d %10.4f %10.0f %10.4f %9.2f %8.1f\n", lumivex::modes[mode].name, block, engine * 1e3,
                        1.0 / engine, module > 0.0 ? module * 1e3 : -1.0, floor > 0.0 ? engine / floor : -1.0,
                        peer > 0.0 ? peer / engine : -1.0);
        }
    }
    for (int block : {64, 512, 4096})
    {
        const double peer = CpuSeconds("RubberBandOctaveDown/block:" + std::to_string(block));
        if (peer > 0.0)
            std::printf("Rubber Band one octave down, block %d: %.3f ms per audio second\n", block, peer * 1e3);
    }

    std::printf("\nThe heaviest mode (everything on, 512-sample blocks) on each upsampling path\n");
    for (int path = 0; path < 3; ++path)
    {
        const double engine = CpuSeconds("HeaviestOnPath/path:" + std::to_string(path));
        if (engine > 0.0)
            std::printf("  %-7s %.4f ms per audio second (%.0f times real time)\n", paths[path], engine * 1e3,
                        1.0 / engine);
    }
    // The targets are only printed, not checked; the worst values come from the rows of the mode
    // table.
    std::printf("\nTargets: heaviest mode <= 1.0 ms (AVX2), <= 1.5 ms (SSE2); every mode >= 30 times cheaper than\n"
                "Rubber Band (worst here: %.1f); every speed mode within 1.3 times the floor (worst here: %.2f).\n",
                worstPeerRatio, worstFloorRatio);

    std::printf("\nSilence right after loud input, block 512, measured in turn (CPU ms per audio second)\n");
    for (int mode = 0; mode < 7; ++mode)
    {
        const auto found = counters.find("EngineSilenceAfterLoud/mode:" + std::to_string(mode));
        if (found == counters.end())
            continue;
        // These counters are already milliseconds per audio second, and at() throws if the
        // benchmark stops setting either name.
        const double loud = found->second.at("loud ms"), silent = found->second.at("silence ms");
        std::printf("%-14s loud %8.4f  silence %8.4f  silence/loud %.2f\n", lumivex::modes[mode].name, loud, silent,
                    loud > 0.0 ? silent / loud : -1.0);
    }
}
