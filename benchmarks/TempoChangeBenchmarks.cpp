// Callbacks through tempo changes, timed one by one as a DAW meets them: the
// built VST3 module on an audio thread of its own, paced in real time, while
// this thread runs the message loop, as a host's does. 48 kHz, 64-sample
// callbacks (a budget of 1.333 ms each), "Block Size" on "bar", 24,000
// callbacks (32 s) per scenario. LUMIVEX_BENCH_MODULE=path.vst3 measures
// another build of the module (an older one, to compare).
#include "TempoChangeBenchmarks.h"

#include "PluginHost.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int callback = 64;
constexpr int callbacks = 24000;

// One tempo course to play. The mode is an index into lumivex::modes, and the function gives the
// tempo in BPM at a time in audio seconds from the start.
struct Scenario
{
    const char* name;
    int mode;
    std::function<double(double seconds)> tempo;
};

// A running total for the calling thread alone, minor and major faults together. Only the
// difference of two readings on the same thread says what a callback caused.
long ThreadPageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// Linear for 30 s, then held at the end value for the last 2 s of a scenario: from 120 to 60, 15 s
// gives 90 and 31 s gives 60.
double Ramp(double from, double to, double seconds) { return from + (to - from) * std::min(seconds / 30.0, 1.0); }

// The position in this array is the benchmark's argument and also the index into the results
// below.
const Scenario scenarios[] = {
    {"ramp 120 -> 60 in 30 s, every toggle on", 6, [](double t) { return Ramp(120.0, 60.0, t); }},
    {"ramp 120 -> 60 in 30 s, every toggle off", 0, [](double t) { return Ramp(120.0, 60.0, t); }},
    {"step 120 -> 70 after 2 s, every toggle on", 6, [](double t) { return t < 2.0 ? 120.0 : 70.0; }},
    {"ramp 60 -> 120 in 30 s, every toggle on", 6, [](double t) { return Ramp(60.0, 120.0, t); }},
};

// Times are in seconds. The fault count and the position belong to the callback with the worst CPU
// time; the worst wall time may come from another one.
struct Figures
{
    double worstCpu = 0.0, worstWall = 0.0, worstAt = 0.0;
    long worstFaults = 0, laterFaults = 0;
    int overCpu = 0, overWall = 0;
    bool ran = false;
};
// Filled by each scenario as it ends and read when the table is printed; an entry whose scenario
// did not run keeps ran at false.
Figures figures[std::size(scenarios)];

// Used both for loading and for the table's heading, so the heading names the module that was
// measured. An empty variable counts as unset.
juce::String ModulePath()
{
    const auto chosen = juce::SystemStats::getEnvironmentVariable("LUMIVEX_BENCH_MODULE", {});
    return chosen.isNotEmpty() ? chosen : juce::File(LUMIVEX_VST3_BUNDLE).getFullPathName();
}

// Loads the module, plays one scenario on a paced thread while the message loop runs here, then
// reduces the per-callback readings to counters and a table entry. A module that fails to load
// leaves that entry untouched.
void TempoChange(benchmark::State& state)
{
    const auto index = (size_t) state.range(0);
    const auto& scenario = scenarios[index];
    juce::String error;
    auto plugin = lumivex::PluginHost::Load(ModulePath(), rate, callback, error);
    if (plugin == nullptr)
    {
        state.SkipWithError(error.toRawUTF8());
        return;
    }
    lumivex::HostPlayHead playHead;
    playHead.info.setBpm(scenario.tempo(0.0));
    plugin->setPlayHead(&playHead);
    plugin->setPlayConfigDetails(2, 2, rate, callback);
    lumivex::SetParameter(*plugin, "bloksize", 0.0f);
    lumivex::ApplyMode(*plugin, lumivex::modes[scenario.mode]);
    plugin->prepareToPlay(rate, callback);

    juce::AudioBuffer<float> input(2, (int) rate);
    juce::Random random(5);
    for (int i = 0; i < input.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            input.setSample(c, i, 0.5f * std::sin(0.3f * (float) i + (float) c) + 0.2f * random.nextFloat());

    const double budget = callback / rate;
    Figures result;
    for (auto _ : state)
    {
        std::vector<double> cpu, wall;
        std::vector<long> faults;
        // Reserved in full beforehand, so that storing a reading never reallocates on the audio
        // thread.
        cpu.reserve(callbacks);
        wall.reserve(callbacks);
        faults.reserve(callbacks);
        std::atomic<bool> done{false};
        // The thread works on this function's locals by reference, so it has to be joined before
        // they go out of scope.
        std::thread audio(
            [&]
            {
                juce::AudioBuffer<float> block(2, callback);
                juce::MidiBuffer midi;
                // Truncated to 1333333 ns, which makes the pace fast by about 8 microseconds over
                // all 24,000 callbacks.
                const auto period = std::chrono::nanoseconds((long long) (1e9 * budget));
                auto next = std::chrono::steady_clock::now();
                for (int i = 0; i < callbacks; ++i)
                {
                    // Tempo follows the callback's number, not the clock, so late wake-ups do not
                    // alter the scenario. Callback 12000 is at 16 s, where the ramp from 120 to 60
                    // gives 88.
                    playHead.info.setBpm(scenario.tempo(i * budget));
                    // Wraps at 47936, a multiple of 64, so a full callback fits behind each start:
                    // callback 748 reads from 47872 and 749 from 0 again.
                    const int from = (i * callback) % (input.getNumSamples() - callback);
                    // Copied afresh each time because processBlock writes its output over the
                    // input.
                    for (int c = 0; c < 2; ++c)
                        block.copyFrom(c, 0, input, c, from, callback);
                    const long startedFaults = ThreadPageFaults();
                    const auto startedWall = std::chrono::steady_clock::now();
                    // The CPU clock is read last before the call and first after it, so the other
                    // two readings stay out of the CPU time.
                    const double startedCpu = lumivex::ThreadCpuSeconds();
                    plugin->processBlock(block, midi);
                    cpu.push_back(lumivex::ThreadCpuSeconds() - startedCpu);
                    faults.push_back(ThreadPageFaults() - startedFaults);
                    wall.push_back(
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - startedWall).count());
                    playHead.Advance(callback, rate);
                    // Deadlines advance by a fixed period whatever the callback took, so
                    // oversleeping does not add up. After an overrun the next sleeps return at
                    // once until the pace is regained.
                    next += period;
                    std::this_thread::sleep_until(next);
                }
                done = true;
            });
        // Short slices let this thread notice the end soon, while messages the module posts are
        // still handled during playback.
        while (!done)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        audio.join();

        result.ran = true;
        const auto worst = std::max_element(cpu.begin(), cpu.end());
        result.worstCpu = *worst;
        // Index times budget gives audio time: callback 12000 is reported at 16 s.
        result.worstAt = (double) (worst - cpu.begin()) * budget;
        result.worstFaults = faults[(size_t) (worst - cpu.begin())];
        // The first callbacks run code for the first time; after them, faulting memory is the engine's doing.
        result.laterFaults = 0;
        // The first 100 callbacks are about 0.13 s of audio.
        for (size_t i = 100; i < faults.size(); ++i)
            result.laterFaults += faults[i];
        result.worstWall = *std::max_element(wall.begin(), wall.end());
        result.overCpu = (int) std::count_if(cpu.begin(), cpu.end(), [&](double s) { return s > budget; });
        result.overWall = (int) std::count_if(wall.begin(), wall.end(), [&](double s) { return s > budget; });
    }
    state.counters["worst cpu ms"] = result.worstCpu * 1e3;
    state.counters["over budget"] = result.overCpu;
    state.counters["worst wall ms"] = result.worstWall * 1e3;
    state.counters["over (wall)"] = result.overWall;
    state.counters["worst at s"] = result.worstAt;
    state.counters["faults in worst"] = (double) result.worstFaults;
    state.counters["faults after 100"] = (double) result.laterFaults;
    figures[index] = result;
    plugin->releaseResources();
}
} // namespace

// Call it after the benchmarks have run; scenarios filtered out or failed to load get no row.
void PrintTempoChangeTable()
{
    std::printf("\nTempo changes through the module (%s): 48 kHz, 64-sample callbacks (budget 1.333 ms), \"bar\",\n"
                "%d callbacks each. CPU time of the callback thread, and wall time (which includes being preempted)\n",
                ModulePath().toRawUTF8(), callbacks);
    std::printf("%-44s %10s %12s %12s %12s %10s\n", "scenario", "over", "worst ms", "worst/budget", "over (wall)",
                "worst ms");
    // The share is of the worst CPU time: 0.4 ms of 1.333 ms prints as 30.0%.
    const double budget = callback / rate;
    for (size_t i = 0; i < std::size(scenarios); ++i)
        if (figures[i].ran)
            std::printf("%-44s %10d %12.3f %11.1f%% %12d %10.3f\n", scenarios[i].name, figures[i].overCpu,
                        figures[i].worstCpu * 1e3, 100.0 * figures[i].worstCpu / budget, figures[i].overWall,
                        figures[i].worstWall * 1e3);
}

// DenseRange includes its upper end, hence the minus one. One iteration is a whole scenario, and
// real time is used because the work happens on another thread, whose CPU time this thread's clock
// does not count.
BENCHMARK(TempoChange)
    ->DenseRange(0, (int) std::size(scenarios) - 1)
    ->ArgName("scenario")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
