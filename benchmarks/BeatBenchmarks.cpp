// The beat of a stereo file at 44.1 kHz, as the station finds it when the file opens (read, onsets, the
// tempo path, the levels, the phase, the bar lines, the fit), on one core: in this process for the time, and
// as `lumivex --analyse` in a process of its own for the peak memory, for 1 and 10 minutes (time and memory
// that grow with the length and no more).
#include "BeatAnalysis.h"
#include "DrumPattern.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

const juce::File& Folder()
{
    static const auto folder = []
    {
        auto f = juce::File::createTempFile("lumivex-beat-bench");
        f.createDirectory();
        return f;
    }();
    return folder;
}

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
    long peak = 0;
    double cpu = 0.0;
    for (auto _ : state)
    {
        const pid_t child = fork();
        if (child == 0)
        {
            // Its JSON is not the report's.
            if (const int quiet = open("/dev/null", O_WRONLY); quiet >= 0)
                dup2(quiet, STDOUT_FILENO);
            const auto path = file.getFullPathName();
            execl(LUMIVEX_STANDALONE, LUMIVEX_STANDALONE, "--analyse", path.toRawUTF8(), (char*) nullptr);
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        wait4(child, &status, 0, &usage);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("lumivex --analyse failed");
        peak = usage.ru_maxrss;
        cpu = (double) usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + (double) usage.ru_stime.tv_sec +
              usage.ru_stime.tv_usec / 1e6;
    }
    state.counters["file minutes"] = minutes;
    state.counters["peak MiB"] = (double) peak / 1024.0;
    state.counters["CPU s per minute"] = cpu / minutes;
}
} // namespace

BENCHMARK(Analyse)->Arg(1)->Arg(10)->Unit(benchmark::kSecond)->Iterations(3);
BENCHMARK(AnalyseMemory)->Arg(1)->Arg(10)->Unit(benchmark::kSecond)->Iterations(1);
