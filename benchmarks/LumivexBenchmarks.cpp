// Cost of Lumivex per second of stereo 48 kHz audio: the engine on the shared
// code, the built VST3 module through the project's host, the floor (the
// upsampling the engine cannot avoid) and the peer a user would pick instead
// (Rubber Band, one octave down in real time), in one run; then the
// distribution of single block calls against their real-time budget.
// Each iteration processes one second of audio: time per iteration is CPU per
// audio second, and the "x realtime" counter is the real-time factor.
#include "BenchmarkReport.h"
#include "PluginHost.h"
#include "PluginProcessor.h"
#include "TempoChangeBenchmarks.h"
#include "dsp/HalfBandUpsampler.h"
#include "dsp/TempoGrid.h"

#include <benchmark/benchmark.h>
#if LUMIVEX_HAVE_RUBBERBAND
#include <rubberband/RubberBandStretcher.h>
#endif

#include <algorithm>
#include <malloc.h>
#include <map>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int oneSecond = 48000;

const juce::AudioBuffer<float>& LoudInput()
{
    static const juce::AudioBuffer<float> input = []
    {
        juce::AudioBuffer<float> audio(2, oneSecond);
        juce::Random random(5);
        for (int i = 0; i < oneSecond; ++i)
            for (int c = 0; c < 2; ++c)
                audio.setSample(c, i, 0.5f * std::sin(0.3f * (float) i + (float) c) + 0.2f * random.nextFloat());
        return audio;
    }();
    return input;
}

const juce::AudioBuffer<float>& Silence()
{
    static const juce::AudioBuffer<float> silence = []
    {
        juce::AudioBuffer<float> audio(2, oneSecond);
        audio.clear();
        return audio;
    }();
    return silence;
}

// One second of audio through a processor in host blocks, as a host moves it.
void PlayOneSecond(juce::AudioProcessor& processor, lumivex::HostPlayHead& playHead, juce::AudioBuffer<float>& output,
                   int blockSize, const juce::AudioBuffer<float>& input = LoudInput())
{
    lumivex::RenderInBlocks(processor, playHead, input, output, {blockSize}, sampleRate);
    benchmark::DoNotOptimize(output.getReadPointer(0));
    benchmark::ClobberMemory();
}

void Measure(benchmark::State& state, juce::AudioProcessor& processor, lumivex::HostPlayHead& playHead, int block)
{
    juce::AudioBuffer<float> output(2, oneSecond);
    PlayOneSecond(processor, playHead, output, block); // warm up: buffers sized, streams running
    for (auto _ : state)
        PlayOneSecond(processor, playHead, output, block);
    state.counters["x realtime"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}

// The effect prepared as a host prepares it, in one of the modes.
void Prepare(LumivexAudioProcessor& processor, lumivex::HostPlayHead& playHead, int block, const lumivex::Mode& mode)
{
    processor.setPlayHead(&playHead);
    processor.setPlayConfigDetails(2, 2, sampleRate, block);
    processor.prepareToPlay(sampleRate, block);
    lumivex::ApplyMode(processor, mode);
}

void Engine(benchmark::State& state)
{
    const int block = (int) state.range(1);
    LumivexAudioProcessor processor;
    lumivex::HostPlayHead playHead;
    Prepare(processor, playHead, block, lumivex::modes[state.range(0)]);
    Measure(state, processor, playHead, block);
}

// The heaviest mode with all four upsamplers on one path (range(0)), to compare the paths in the engine.
void HeaviestOnPath(benchmark::State& state)
{
    constexpr int block = 512;
    const auto path = (HalfBandKernels::Path) state.range(0);
    if (!HalfBandKernels::Supported(path))
    {
        state.SkipWithError("this processor does not have this path");
        return;
    }
    LumivexAudioProcessor processor;
    for (auto* upsampler : {processor.upsampler2xA.get(), processor.upsampler2xB.get(), processor.upsampler4xA.get(),
                            processor.upsampler4xB.get()})
        upsampler->SetPath(path);
    lumivex::HostPlayHead playHead;
    Prepare(processor, playHead, block, lumivex::modes[6]);
    Measure(state, processor, playHead, block);
}

void Module(benchmark::State& state)
{
    const int block = (int) state.range(1);
    juce::String error;
    auto plugin =
        lumivex::PluginHost::Load(juce::File(LUMIVEX_VST3_BUNDLE).getFullPathName(), sampleRate, block, error);
    if (plugin == nullptr)
    {
        state.SkipWithError(error.toRawUTF8());
        return;
    }
    lumivex::HostPlayHead playHead;
    plugin->setPlayHead(&playHead);
    plugin->setPlayConfigDetails(2, 2, sampleRate, block);
    plugin->prepareToPlay(sampleRate, block);
    lumivex::ApplyMode(*plugin, lumivex::modes[state.range(0)]);
    Measure(state, *plugin, playHead, block);
}

// Silence right after loud input, against the loud input itself, second by
// second in turn so that both see the same machine: subnormal numbers would
// make the silence slower.
void EngineSilenceAfterLoud(benchmark::State& state)
{
    constexpr int block = 512;
    LumivexAudioProcessor processor;
    lumivex::HostPlayHead playHead;
    Prepare(processor, playHead, block, lumivex::modes[state.range(0)]);
    juce::AudioBuffer<float> output(2, oneSecond);
    double loud = 0.0, silent = 0.0;
    for (auto _ : state)
    {
        const double start = lumivex::ThreadCpuSeconds();
        PlayOneSecond(processor, playHead, output, block);
        const double middle = lumivex::ThreadCpuSeconds();
        PlayOneSecond(processor, playHead, output, block, Silence());
        const double end = lumivex::ThreadCpuSeconds();
        loud += middle - start;
        silent += end - middle;
    }
    const auto n = (double) state.iterations();
    state.counters["loud ms"] = 1e3 * loud / n;
    state.counters["silence ms"] = 1e3 * silent / n;
}

// What the engine cannot avoid in a speed mode: each of its two streams
// upsamples one captured block per block period ("8th" at 120: 12000 samples).
// range(0): 1 stage (2x) or 2 (4x); range(1): the path, or -1 for JUCE's own class.
void FloorUpsample(benchmark::State& state)
{
    constexpr int length = 12000;
    const int stages = (int) state.range(0);
    const int path = (int) state.range(1);
    juce::AudioBuffer<float> captured(2, length);
    for (int c = 0; c < 2; ++c)
        captured.copyFrom(c, 0, LoudInput(), c, 0, length);
    const auto perSecond = [&](const auto& upsampleBothStreams)
    {
        for (auto _ : state)
            for (int done = 0; done < oneSecond; done += length)
                upsampleBothStreams();
        state.counters["x realtime"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
    };

    if (path < 0)
    {
        using Oversampler = juce::dsp::Oversampling<float>;
        Oversampler streamA(2, (size_t) stages, Oversampler::filterHalfBandFIREquiripple, false, false);
        Oversampler streamB(2, (size_t) stages, Oversampler::filterHalfBandFIREquiripple, false, false);
        streamA.initProcessing(length);
        streamB.initProcessing(length);
        const juce::dsp::AudioBlock<const float> block(captured.getArrayOfReadPointers(), 2, 0, length);
        perSecond(
            [&]
            {
                benchmark::DoNotOptimize(streamA.processSamplesUp(block).getChannelPointer(0));
                benchmark::DoNotOptimize(streamB.processSamplesUp(block).getChannelPointer(0));
            });
        return;
    }

    const auto kernelPath = (HalfBandKernels::Path) path;
    if (!HalfBandKernels::Supported(kernelPath))
    {
        state.SkipWithError("this processor does not have this path");
        return;
    }
    HalfBandUpsampler streamA(stages), streamB(stages);
    streamA.SetPath(kernelPath);
    streamB.SetPath(kernelPath);
    juce::AudioBuffer<float> outA(2, 4 * length), outB(2, 4 * length);
    perSecond(
        [&]
        {
            streamA.Process(captured.getArrayOfReadPointers(), 2, length, outA.getArrayOfWritePointers());
            streamB.Process(captured.getArrayOfReadPointers(), 2, length, outB.getArrayOfWritePointers());
            benchmark::DoNotOptimize(outA.getReadPointer(0));
            benchmark::DoNotOptimize(outB.getReadPointer(0));
        });
}

#if LUMIVEX_HAVE_RUBBERBAND
void RubberBandOctaveDown(benchmark::State& state)
{
    const int block = (int) state.range(0);
    using RubberBand::RubberBandStretcher;
    RubberBandStretcher stretcher((size_t) sampleRate, 2, RubberBandStretcher::OptionProcessRealTime);
    stretcher.setPitchScale(0.5);
    const auto& input = LoudInput();
    std::vector<float> outLeft((size_t) oneSecond), outRight((size_t) oneSecond);
    const auto playOneSecond = [&]
    {
        for (int start = 0; start < oneSecond; start += block)
        {
            const int n = std::min(block, oneSecond - start);
            const float* in[2] = {input.getReadPointer(0, start), input.getReadPointer(1, start)};
            stretcher.process(in, (size_t) n, false);
            while (stretcher.available() > 0)
            {
                float* out[2] = {outLeft.data(), outRight.data()};
                stretcher.retrieve(out, std::min((size_t) stretcher.available(), (size_t) oneSecond));
            }
        }
        benchmark::DoNotOptimize(outLeft.data());
    };
    playOneSecond();
    for (auto _ : state)
        playOneSecond();
    state.counters["x realtime"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
#endif

// Single block calls in steady state: the worst one decides whether a low-latency host drops out.
struct CallbackFigures
{
    double median = 0.0, p999 = 0.0, max = 0.0, budget = 0.0;
};
std::map<std::string, CallbackFigures> callbackTable;

std::string CallbackKey(int mode, int block, int rate, int bpm)
{
    return std::to_string(mode) + "/" + std::to_string(block) + "/" + std::to_string(rate) + "/" + std::to_string(bpm);
}

void WorstCallback(benchmark::State& state)
{
    const auto& mode = lumivex::modes[state.range(0)];
    const int block = (int) state.range(1);
    const double rate = (double) state.range(2);
    const double bpm = (double) state.range(3);
    LumivexAudioProcessor processor;
    lumivex::HostPlayHead playHead;
    playHead.info.setBpm(bpm);
    processor.setPlayHead(&playHead);
    processor.setPlayConfigDetails(2, 2, rate, block);
    lumivex::SetParameter(processor, "bloksize", 0.0f); // "bar": the longest block
    processor.prepareToPlay(rate, block);
    lumivex::ApplyMode(processor, mode);

    // Loud audio, looped; the play head runs on as a host's does.
    juce::AudioBuffer<float> input(2, (int) rate), output;
    juce::Random random(5);
    for (int i = 0; i < input.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            input.setSample(c, i, 0.5f * std::sin(0.3f * (float) i + (float) c) + 0.2f * random.nextFloat());
    const int period = TempoGrid::BlockLength(1, rate, TempoGrid::QuarterNotesPerBlock(0), bpm);
    const auto play = [&](int samples, const lumivex::RenderHooks& hooks)
    {
        for (int done = 0; done < samples; done += input.getNumSamples())
            lumivex::RenderInBlocks(processor, playHead, input, output, {block}, rate, hooks);
    };

    std::vector<double> seconds;
    lumivex::RenderHooks timed;
    timed.timeCallbacks = true;
    timed.after = [&](const lumivex::BlockInfo&, double callback) { seconds.push_back(callback); };
    for (auto _ : state)
    {
        // Past the restart, its pass-through and its silent block, then three block periods.
        play(5 * period / 2, {});
        seconds.clear();
        seconds.reserve((size_t) (3 * period / block + 10));
        play(3 * period, timed);
    }
    std::sort(seconds.begin(), seconds.end());
    CallbackFigures figures;
    figures.median = seconds[seconds.size() / 2];
    figures.p999 = seconds[(size_t) (0.999 * (double) (seconds.size() - 1))];
    figures.max = seconds.back();
    figures.budget = block / rate;
    state.counters["median us"] = figures.median * 1e6;
    state.counters["p99.9 us"] = figures.p999 * 1e6;
    state.counters["max us"] = figures.max * 1e6;
    state.counters["max/budget"] = figures.max / figures.budget;
    callbackTable[CallbackKey((int) state.range(0), block, (int) rate, (int) bpm)] = figures;
}

void PrintCallbackTable()
{
    std::printf("\nSingle block calls in steady state, \"Block Size\" \"bar\": CPU time in microseconds, and the\n"
                "worst call as a share of the block's real-time budget\n");
    std::printf("%-14s %6s %7s %5s %10s %10s %10s %11s %9s\n", "mode", "block", "rate", "bpm", "median", "p99.9", "max",
                "max/budget", "max/med");
    for (int mode = 0; mode < 7; ++mode)
        for (int block : {64, 512, 4096})
            for (int rate : {48000, 192000})
                for (int bpm : {120, 40})
                {
                    const auto found = callbackTable.find(CallbackKey(mode, block, rate, bpm));
                    if (found == callbackTable.end())
                        continue;
                    const auto& f = found->second;
                    std::printf("%-14s %6d %7d %5d %10.1f %10.1f %10.1f %10.1f%% %9.1f\n", lumivex::modes[mode].name,
                                block, rate, bpm, f.median * 1e6, f.p999 * 1e6, f.max * 1e6, 100.0 * f.max / f.budget,
                                f.max / f.median);
                }
}

constexpr int repetitions = 3;
BENCHMARK(Engine)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {64, 512, 4096}})
    ->ArgNames({"mode", "block"})
    ->Repetitions(repetitions);
BENCHMARK(HeaviestOnPath)->DenseRange(0, 3)->ArgName("path")->Repetitions(repetitions);
BENCHMARK(Module)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {64, 512, 4096}})
    ->ArgNames({"mode", "block"})
    ->Repetitions(repetitions);
BENCHMARK(EngineSilenceAfterLoud)->DenseRange(0, 6)->ArgName("mode");
BENCHMARK(FloorUpsample)
    ->ArgsProduct({{1, 2},
                   {-1, (int) HalfBandKernels::Path::scalar, (int) HalfBandKernels::Path::sse2,
                    (int) HalfBandKernels::Path::avx2, (int) HalfBandKernels::Path::neon}})
    ->ArgNames({"stages", "path"})
    ->Repetitions(repetitions);
#if LUMIVEX_HAVE_RUBBERBAND
BENCHMARK(RubberBandOctaveDown)->Arg(64)->Arg(512)->Arg(4096)->ArgName("block")->Repetitions(repetitions);
#endif
BENCHMARK(WorstCallback)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {64, 512, 4096}, {48000, 192000}, {120, 40}})
    ->ArgNames({"mode", "block", "rate", "bpm"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Heap taken by one processor once it plays, for a block size mode, rate and tempo.
size_t HeapInUse()
{
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd; // large blocks are mapped separately
}

size_t EngineMemory(int mode, double rate, double bpm)
{
    const auto before = HeapInUse();
    {
        lumivex::HostPlayHead playHead;
        playHead.info.setBpm(bpm);
        LumivexAudioProcessor processor;
        processor.setPlayHead(&playHead);
        processor.setPlayConfigDetails(2, 2, rate, 512);
        lumivex::SetParameter(processor, "bloksize", (float) mode / 4.0f);
        processor.prepareToPlay(rate, 512);
        // Prepared for 120 (no block call has given a tempo yet), then a second at the tempo, with the
        // message thread's part done between the blocks: the memory grows for a slower tempo.
        juce::AudioBuffer<float> block(2, 512);
        juce::MidiBuffer midi;
        for (int i = 0; i < (int) rate / 512; ++i)
        {
            processor.ServeEngineMemory();
            block.clear();
            processor.processBlock(block, midi);
            playHead.Advance(512, rate);
        }
        processor.ServeEngineMemory(); // frees what was replaced
        const auto during = HeapInUse();
        return during - before;
    }
}

void PrintMemory()
{
    std::printf("\nHeap of one instance playing, MiB (block size mode at rate and tempo)\n");
    std::printf("%-6s %8s", "mode", "rate");
    const double tempos[] = {40, 60, 120, 200, 300};
    for (double bpm : tempos)
        std::printf(" %8.0f bpm", bpm);
    std::printf("\n");
    const char* names[] = {"bar", "half", "4th", "8th", "16th"};
    for (int mode = 0; mode < 5; ++mode)
        for (double rate : {44100.0, 96000.0, 192000.0})
        {
            std::printf("%-6s %8.0f", names[mode], rate);
            for (double bpm : tempos)
                std::printf(" %12.1f", (double) EngineMemory(mode, rate, bpm) / (1024.0 * 1024.0));
            std::printf("\n");
        }
}
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    BenchmarkReport report;
    benchmark::RunSpecifiedBenchmarks(&report);
    report.PrintRatios();
    PrintCallbackTable();
    PrintTempoChangeTable();
    PrintMemory();
    benchmark::Shutdown();
    return 0;
}
