// Cost of Lumivex per second of stereo 48 kHz audio: the engine on the shared
// code, the built VST3 module through the project's host, the floor (the
// upsampling the engine cannot avoid, and a plain copy) and the peer a user
// would pick instead (Rubber Band, one octave down in real time), in one run.
// Each iteration processes one second of audio: time per iteration is CPU per
// audio second, and the "x realtime" counter is the real-time factor.
#include "BenchmarkReport.h"
#include "PluginHost.h"
#include "PluginProcessor.h"
#include "dsp/TempoGrid.h"

#include <benchmark/benchmark.h>
#include <rubberband/RubberBandStretcher.h>

#include <malloc.h>
#include <time.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int oneSecond = 48000;

struct Mode
{
    float noise, half, quarter, blend;
};
constexpr Mode modes[] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0},
                          {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}};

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

void SetParameter(juce::AudioProcessor& processor, const char* id, float value)
{
    for (auto* parameter : processor.getParameters())
    {
        const auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter);
        const auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameter);
        if ((withId != nullptr && withId->getParameterID() == id) ||
            (hosted != nullptr && hosted->getParameterID() == lumivex::PluginHost::Vst3ParameterId(id)))
            parameter->setValueNotifyingHost(value);
    }
}

void ApplyMode(juce::AudioProcessor& processor, const Mode& mode)
{
    SetParameter(processor, "noise", mode.noise);
    SetParameter(processor, "speedh", mode.half);
    SetParameter(processor, "speedq", mode.quarter);
    SetParameter(processor, "speedblend", mode.blend);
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
void PlayOneSecond(juce::AudioProcessor* processor, lumivex::HostPlayHead& playHead, juce::AudioBuffer<float>& block,
                   juce::AudioBuffer<float>& output, int blockSize, const juce::AudioBuffer<float>& input = LoudInput())
{
    juce::MidiBuffer midi;
    for (int start = 0; start < oneSecond; start += blockSize)
    {
        const int n = std::min(blockSize, oneSecond - start);
        block.setSize(2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            block.copyFrom(c, 0, input, c, start, n);
        if (processor != nullptr)
        {
            processor->processBlock(block, midi);
            playHead.Advance(n, sampleRate);
        }
        for (int c = 0; c < 2; ++c)
            output.copyFrom(c, start, block, c, 0, n);
    }
    benchmark::DoNotOptimize(output.getReadPointer(0));
    benchmark::ClobberMemory();
}

void Measure(benchmark::State& state, juce::AudioProcessor* processor, lumivex::HostPlayHead& playHead, int block)
{
    juce::AudioBuffer<float> work(2, block), output(2, oneSecond);
    PlayOneSecond(processor, playHead, work, output, block); // warm up: buffers sized, streams running
    for (auto _ : state)
        PlayOneSecond(processor, playHead, work, output, block);
    state.counters["x realtime"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}

// The effect prepared as a host prepares it, in one of the modes.
void Prepare(LumivexAudioProcessor& processor, lumivex::HostPlayHead& playHead, int block, const Mode& mode)
{
    processor.setPlayHead(&playHead);
    processor.setPlayConfigDetails(2, 2, sampleRate, block);
    processor.prepareToPlay(sampleRate, block);
    ApplyMode(processor, mode);
}

void Engine(benchmark::State& state)
{
    const int block = (int) state.range(1);
    LumivexAudioProcessor processor;
    lumivex::HostPlayHead playHead;
    Prepare(processor, playHead, block, modes[state.range(0)]);
    Measure(state, &processor, playHead, block);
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
    ApplyMode(*plugin, modes[state.range(0)]);
    Measure(state, plugin.get(), playHead, block);
}

double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1e-9 * (double) now.tv_nsec;
}

// Silence right after loud input, against the loud input itself, second by
// second in turn so that both see the same machine: subnormal numbers would
// make the silence slower.
void EngineSilenceAfterLoud(benchmark::State& state)
{
    constexpr int block = 512;
    LumivexAudioProcessor processor;
    lumivex::HostPlayHead playHead;
    Prepare(processor, playHead, block, modes[state.range(0)]);
    juce::AudioBuffer<float> work(2, block), output(2, oneSecond);
    double loud = 0.0, silent = 0.0;
    for (auto _ : state)
    {
        const double start = ThreadCpuSeconds();
        PlayOneSecond(&processor, playHead, work, output, block);
        const double middle = ThreadCpuSeconds();
        PlayOneSecond(&processor, playHead, work, output, block, Silence());
        const double end = ThreadCpuSeconds();
        loud += middle - start;
        silent += end - middle;
    }
    const auto n = (double) state.iterations();
    state.counters["loud ms"] = 1e3 * loud / n;
    state.counters["silence ms"] = 1e3 * silent / n;
}

void PlainCopy(benchmark::State& state)
{
    lumivex::HostPlayHead playHead;
    Measure(state, nullptr, playHead, 512);
}

// What the engine cannot avoid in a speed mode: each of its two streams
// upsamples one captured block per block period ("8th" at 120: 12000 samples).
void FloorUpsample(benchmark::State& state, int stages)
{
    constexpr int length = 12000;
    using Oversampler = juce::dsp::Oversampling<float>;
    Oversampler streamA(2, (size_t) stages, Oversampler::filterHalfBandFIREquiripple, false, false);
    Oversampler streamB(2, (size_t) stages, Oversampler::filterHalfBandFIREquiripple, false, false);
    streamA.initProcessing(length);
    streamB.initProcessing(length);
    juce::AudioBuffer<float> captured(2, length);
    for (int c = 0; c < 2; ++c)
        captured.copyFrom(c, 0, LoudInput(), c, 0, length);
    for (auto _ : state)
    {
        for (int done = 0; done < oneSecond; done += length)
        {
            juce::dsp::AudioBlock<const float> block(captured.getArrayOfReadPointers(), 2, 0, length);
            benchmark::DoNotOptimize(streamA.processSamplesUp(block).getChannelPointer(0));
            benchmark::DoNotOptimize(streamB.processSamplesUp(block).getChannelPointer(0));
        }
    }
    state.counters["x realtime"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}

void FloorUpsample2x(benchmark::State& state) { FloorUpsample(state, 1); }
void FloorUpsample4x(benchmark::State& state) { FloorUpsample(state, 2); }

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

BENCHMARK(Engine)->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {64, 512, 4096}})->ArgNames({"mode", "block"});
BENCHMARK(Module)->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {64, 512, 4096}})->ArgNames({"mode", "block"});
BENCHMARK(EngineSilenceAfterLoud)->DenseRange(0, 6)->ArgName("mode");
BENCHMARK(PlainCopy);
BENCHMARK(FloorUpsample2x);
BENCHMARK(FloorUpsample4x);
BENCHMARK(RubberBandOctaveDown)->Arg(64)->Arg(512)->Arg(4096)->ArgName("block");

// Heap taken by one processor once its buffers are sized, for a block size mode, rate and tempo.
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
        SetParameter(processor, "bloksize", (float) mode / 4.0f);
        processor.prepareToPlay(rate, 512);
        const auto during = HeapInUse();
        return during - before;
    }
}

void PrintMemory()
{
    std::printf("\nHeap of one instance after prepareToPlay, MB (block size mode at rate and tempo)\n");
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
    PrintMemory();
    benchmark::Shutdown();
    return 0;
}
