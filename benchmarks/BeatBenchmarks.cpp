// The beat of a stereo file at 44.1 kHz, as the station finds it when the file opens (read, onsets, the
// tempo path, the levels, the phase, the bar lines, the fit), on one core: in this process for the time, and
// as `lumivex --analyse` in a process of its own for the peak memory, for 1 and 10 minutes (time and memory
// that grow with the length and no more).
#include "BeatAnalysis.h"
#include "ChildProcessUse.h"
#include "DrumPattern.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <ctime>

namespace
{
/** A stereo WAV of drums at 123 with a lead-in, `minutes` long. */
juce::File MakeFile(const juce::File& folder, double minutes)
{
    const auto file = folder.getChildFile(juce::String(minutes) + "-minutes.wav");
    if (file.existsAsFile())
        return file;
    testsupport::DrumPattern pattern;
    pattern.startTempo = pattern.endTempo = 123.0;
    pattern.bars = (int) std::ceil(minutes * 123.0 / 4.0);
    pattern.leadInSeconds = 0.4;
    const auto mono = pattern.Render();
    juce::AudioBuffer<float> music(2, (int) mono.size());
    for (int c = 0; c < 2; ++c)
        music.copyFrom(c, 0, mono.data(), (int) mono.size(), 0.7f);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(new juce::FileOutputStream(file), 44100.0, 2, 16, {}, 0));
    writer->writeFromAudioSampleBuffer(music, 0, music.getNumSamples());
    return file;
}

juce::File Folder() { return benchmarks::TemporaryFolder("lumivex-beat-bench"); }

void Analyse(benchmark::State& state)
{
    const double minutes = (double) state.range(0);
    const auto file = MakeFile(Folder(), minutes);
    double tempo = 0.0;
    const auto start = std::clock();
    for (auto _ : state)
    {
        juce::String problem;
        const auto analysis = BeatAnalysis::Run(file, std::nullopt, nullptr, problem);
        tempo = analysis && analysis->tempo ? *analysis->tempo : 0.0;
        benchmark::DoNotOptimize(tempo);
    }
    const double cpu = (double) (std::clock() - start) / CLOCKS_PER_SEC;
    state.counters["file minutes"] = minutes;
    state.counters["CPU s per minute"] = cpu / (double) state.iterations() / minutes;
    state.counters["tempo error"] = tempo - 123.0;
}

void AnalyseMemory(benchmark::State& state)
{
    // The real program in a process of its own: its peak resident memory, as the kernel counts it.
    const double minutes = (double) state.range(0);
    const auto file = MakeFile(Folder(), minutes);
    benchmarks::ChildUse use;
    for (auto _ : state)
    {
        use = benchmarks::RunChild({LUMIVEX_STANDALONE, "--analyse", file.getFullPathName().toStdString()});
        if (!use.exitedWell)
            state.SkipWithError("lumivex --analyse failed");
    }
    state.counters["file minutes"] = minutes;
    state.counters["peak MiB"] = use.peakMiB;
    state.counters["CPU s per minute"] = use.cpuSeconds / minutes;
}
} // namespace

BENCHMARK(Analyse)->Arg(1)->Arg(10)->Unit(benchmark::kSecond)->Iterations(3);
BENCHMARK(AnalyseMemory)->Arg(1)->Arg(10)->Unit(benchmark::kSecond)->Iterations(1);
