#include "BenchmarkReport.h"

#include <cstdio>

void BenchmarkReport::ReportRuns(const std::vector<Run>& runs)
{
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs)
        if (run.run_type == Run::RT_Iteration && run.iterations > 0)
        {
            cpuSeconds[run.benchmark_name()] = run.cpu_accumulated_time / (double) run.iterations;
            for (const auto& [name, counter] : run.counters)
                counters[run.benchmark_name()][name] = counter.value;
        }
}

double BenchmarkReport::CpuSeconds(const std::string& name) const
{
    const auto found = cpuSeconds.find(name);
    return found == cpuSeconds.end() ? -1.0 : found->second;
}

void BenchmarkReport::PrintRatios() const
{
    const char* modes[] = {"all off", "noise", "half", "quarter", "half+blend", "quarter+blend", "everything"};
    const double floor2 = CpuSeconds("FloorUpsample2x");
    const double floor4 = CpuSeconds("FloorUpsample4x");

    std::printf("\nPer second of stereo 48 kHz audio (CPU ms), real-time factor, and ratios\n");
    std::printf("%-14s %6s %10s %10s %12s %10s %12s %14s\n", "mode", "block", "engine ms", "x realtime", "module ms",
                "vs floor", "vs peer", "peer ms");
    for (int mode = 0; mode < 7; ++mode)
    {
        for (int block : {64, 512, 4096})
        {
            const auto args = "/mode:" + std::to_string(mode) + "/block:" + std::to_string(block);
            const double engine = CpuSeconds("Engine" + args);
            const double module = CpuSeconds("Module" + args);
            const double peer = CpuSeconds("RubberBandOctaveDown/block:" + std::to_string(block));
            if (engine <= 0.0)
                continue;
            // The floor is the upsampling a speed mode cannot avoid.
            const bool quarter = mode == 3 || mode == 5 || mode == 6;
            const bool slowed = mode >= 2;
            const double floor = slowed ? (quarter ? floor4 : floor2) : 0.0;
            std::printf("%-14s %6d %10.4f %10.0f %12.4f %10.2f %12.1f %14.3f\n", modes[mode], block, engine * 1e3,
                        1.0 / engine, module > 0.0 ? module * 1e3 : -1.0, floor > 0.0 ? engine / floor : -1.0,
                        peer > 0.0 ? peer / engine : -1.0, peer > 0.0 ? peer * 1e3 : -1.0);
        }
    }
    std::printf("\nSilence right after loud input, block 512, measured in turn (CPU ms per audio second)\n");
    for (int mode = 0; mode < 7; ++mode)
    {
        const auto found = counters.find("EngineSilenceAfterLoud/mode:" + std::to_string(mode));
        if (found == counters.end())
            continue;
        const double loud = found->second.at("loud ms"), silent = found->second.at("silence ms");
        std::printf("%-14s loud %8.4f  silence %8.4f  silence/loud %.2f\n", modes[mode], loud, silent,
                    loud > 0.0 ? silent / loud : -1.0);
    }
    std::printf("\nfloor: 2x upsampling %.4f ms, 4x upsampling %.4f ms per audio second\n", floor2 * 1e3, floor4 * 1e3);
    std::printf("'vs floor' is engine / floor (target <= 1.5 for the speed modes); 'vs peer' is how many times\n"
                "cheaper than Rubber Band one octave down (target >= 30).\n");
}
