// lumivex-render in a process of its own, for 1, 10 and 60 minutes of stereo 16-bit audio at 44.1 kHz: its
// peak resident memory (the same for every length, as it reads, renders and writes a block at a time) and its
// CPU time per minute of audio.
#include "ChildProcessUse.h"
#include "DrumPattern.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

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

juce::File Folder() { return benchmarks::TemporaryFolder("lumivex-render-bench"); }

void RenderMemory(benchmark::State& state)
{
    const int minutes = (int) state.range(0);
    const auto input = MakeFile(Folder(), minutes);
    const auto output = Folder().getChildFile("out.wav"), picture = Folder().getChildFile("out.png");
    benchmarks::ChildUse use;
    for (auto _ : state)
    {
        use = benchmarks::RunChild({LUMIVEX_RENDER_TOOL, "--quiet", "--plugin", LUMIVEX_VST3_BUNDLE, "--set",
                                    "speedh=on", "-o", output.getFullPathName().toStdString(), "--png",
                                    picture.getFullPathName().toStdString(), input.getFullPathName().toStdString()});
        if (!use.exitedWell)
            state.SkipWithError("lumivex-render failed");
    }
    output.deleteFile();
    picture.deleteFile();
    // The long files are the benchmark's alone: 635 MB for an hour.
    input.deleteFile();
    state.counters["file minutes"] = minutes;
    state.counters["peak MiB"] = use.peakMiB;
    state.counters["CPU s per minute"] = use.cpuSeconds / minutes;
}
} // namespace

BENCHMARK(RenderMemory)->Arg(1)->Arg(10)->Arg(60)->Unit(benchmark::kSecond)->Iterations(1);
