// lumivex-render in a process of its own, for 1, 10 and 60 minutes of stereo 16-bit audio at 44.1 kHz: its
// peak resident memory (the same for every length, as it reads, renders and writes a block at a time) and its
// CPU time per minute of audio.
#include "DrumPattern.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
constexpr double rate = 44100.0;

/** A stereo WAV of drums at 123, `minutes` long: one minute written over and over, so the file is never held. */
juce::File MakeFile(const juce::File& folder, int minutes)
{
    const auto file = folder.getChildFile(juce::String(minutes) + "-minutes.wav");
    if (file.existsAsFile())
        return file;
    testsupport::DrumPattern pattern;
    pattern.startTempo = pattern.endTempo = 123.0;
    pattern.bars = 31; // a little over a minute at 123
    const auto mono = pattern.Render();
    const int minute = (int) (60.0 * rate);
    juce::AudioBuffer<float> music(2, minute);
    for (int c = 0; c < 2; ++c)
        music.copyFrom(c, 0, mono.data(), minute, 0.7f);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(new juce::FileOutputStream(file), rate, 2, 16, {}, 0));
    for (int m = 0; m < minutes; ++m)
        writer->writeFromAudioSampleBuffer(music, 0, minute);
    return file;
}

const juce::File& Folder()
{
    static const auto folder = []
    {
        auto f = juce::File::createTempFile("lumivex-render-bench");
        f.createDirectory();
        return f;
    }();
    return folder;
}

void RenderMemory(benchmark::State& state)
{
    const int minutes = (int) state.range(0);
    const auto input = MakeFile(Folder(), minutes);
    const auto output = Folder().getChildFile("out.wav"), picture = Folder().getChildFile("out.png");
    long peak = 0;
    double cpu = 0.0;
    for (auto _ : state)
    {
        const pid_t child = fork();
        if (child == 0)
        {
            // Its output's names are not the report's.
            if (const int quiet = open("/dev/null", O_WRONLY); quiet >= 0)
                dup2(quiet, STDOUT_FILENO);
            execl(LUMIVEX_RENDER_TOOL, LUMIVEX_RENDER_TOOL, "--quiet", "--plugin", LUMIVEX_VST3_BUNDLE, "--set",
                  "speedh=on", "-o", output.getFullPathName().toRawUTF8(), "--png",
                  picture.getFullPathName().toRawUTF8(), input.getFullPathName().toRawUTF8(), (char*) nullptr);
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        wait4(child, &status, 0, &usage);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("lumivex-render failed");
        peak = usage.ru_maxrss;
        cpu = (double) usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + (double) usage.ru_stime.tv_sec +
              usage.ru_stime.tv_usec / 1e6;
    }
    output.deleteFile();
    picture.deleteFile();
    // The long files are the benchmark's alone: 635 MB for an hour.
    input.deleteFile();
    state.counters["file minutes"] = minutes;
    state.counters["peak MiB"] = (double) peak / 1024.0;
    state.counters["CPU s per minute"] = cpu / minutes;
}
} // namespace

BENCHMARK(RenderMemory)->Arg(1)->Arg(10)->Arg(60)->Unit(benchmark::kSecond)->Iterations(1);
