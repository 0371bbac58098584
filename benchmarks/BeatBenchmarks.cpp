// The beat of a ten-minute stereo file at 44.1 kHz, as the station finds it when the file opens: read,
// onsets, tempo, beats, fit. One core (the analysis runs on one thread of its own).
#include "BeatAnalysis.h"
#include "DrumPattern.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
void AnalyseTenMinutes(benchmark::State& state)
{
    const auto folder = juce::File::createTempFile("lumivex-beat-bench");
    folder.createDirectory();
    const auto file = folder.getChildFile("ten-minutes.wav");
    testsupport::DrumPattern pattern;
    pattern.startTempo = pattern.endTempo = 123.0;
    pattern.bars = 308; // 10 minutes and a little
    pattern.leadInSeconds = 0.4;
    {
        const auto mono = pattern.Render();
        juce::AudioBuffer<float> music(2, (int) mono.size());
        for (int c = 0; c < 2; ++c)
            music.copyFrom(c, 0, mono.data(), (int) mono.size(), 0.7f);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::FileOutputStream(file), 44100.0, 2, 16, {}, 0));
        writer->writeFromAudioSampleBuffer(music, 0, music.getNumSamples());
    }
    double tempo = 0.0;
    for (auto _ : state)
    {
        juce::String problem;
        const auto analysis = BeatAnalysis::Run(file, 4, nullptr, problem);
        tempo = analysis && analysis->tempo ? *analysis->tempo : 0.0;
        benchmark::DoNotOptimize(tempo);
    }
    state.counters["file minutes"] = (double) pattern.Render().size() / 44100.0 / 60.0;
    state.counters["tempo error"] = tempo - 123.0;
    folder.deleteRecursively();
}
} // namespace

BENCHMARK(AnalyseTenMinutes)->Unit(benchmark::kSecond)->Iterations(3);
