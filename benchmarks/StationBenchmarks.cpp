// The Standalone program's device callback: the distribution of single
// callbacks against their real-time budget, with the file player's work
// (loop turns every few callbacks, a seek now and then) and the effect in
// every mode, with the spectrogram shown or hidden. The reading thread's work
// and the spectrogram's are done between the callbacks and counted apart
// ("reader %", "spectrogram %"): they run on other threads.
#include "HostParameters.h"
#include "ListeningStation.h"
#include "LiveSpectrogram.h"
#include "PluginProcessor.h"
#include "RenderLoop.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <vector>

namespace
{
void StationCallback(benchmark::State& state)
{
    const auto& mode = lumivex::modes[state.range(0)];
    const int block = (int) state.range(1);
    const bool spectrum = state.range(2) != 0;
    constexpr double rate = 48000.0;
    const auto folder = juce::File::createTempFile("lumivex-station-bench");
    folder.createDirectory();
    const auto file = folder.getChildFile("music.wav");
    {
        // Four seconds at 44.1 kHz: resampled to the device's rate.
        juce::AudioBuffer<float> music(2, 4 * 44100);
        juce::Random random(3);
        for (int i = 0; i < music.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                music.setSample(c, i, 0.4f * std::sin(0.05f * (float) i + (float) c) + 0.1f * random.nextFloat());
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::FileOutputStream(file), 44100.0, 2, 24, {}, 0));
        writer->writeFromAudioSampleBuffer(music, 0, music.getNumSamples());
    }

    LumivexAudioProcessor processor;
    ListeningStation station(processor, false);
    station.Prepare(rate, block);
    lumivex::SetParameter(processor, "bloksize", 0.0f);
    lumivex::ApplyMode(processor, mode);
    auto& player = station.Player();
    player.Open(file);
    player.SetLoopRange(1.0, 1.3); // a loop turn every 0.3 s
    player.SetLooping(true);
    player.Seek(1.0);
    player.Play();
    // Shown, the spectrogram makes the callback copy what it plays; its transforms run between callbacks
    // here, on the message thread in the program.
    LiveSpectrogram spectrogram(station.Tap(), [] { return rate; });
    spectrogram.setSize(600, 200);
    spectrogram.setVisible(spectrum);

    juce::AudioBuffer<float> device(2, block);
    const juce::AudioIODeviceCallbackContext context{};
    std::vector<double> seconds;
    double reading = 0.0, drawing = 0.0;
    const auto callbacks = [&](double audioSeconds, bool timed)
    {
        for (int i = 0; i < (int) (audioSeconds * rate) / block; ++i)
        {
            const double before = lumivex::ThreadCpuSeconds();
            player.Service();
            reading += lumivex::ThreadCpuSeconds() - before;
            if (i % 500 == 499)
                player.Seek(1.1);
            if (spectrum && i % (int) (rate / 30.0 / block + 1) == 0)
            {
                const double start = lumivex::ThreadCpuSeconds();
                spectrogram.Consume();
                drawing += lumivex::ThreadCpuSeconds() - start;
            }
            const double started = lumivex::ThreadCpuSeconds();
            station.audioDeviceIOCallbackWithContext(nullptr, 0, device.getArrayOfWritePointers(), 2, block, context);
            if (timed)
                seconds.push_back(lumivex::ThreadCpuSeconds() - started);
        }
    };
    for (auto _ : state)
    {
        // Past the effect's start (its first block length and silent block), as the plug-in's benchmark does.
        callbacks(5.0, false);
        seconds.clear();
        reading = drawing = 0.0;
        callbacks(10.0, true);
    }
    std::sort(seconds.begin(), seconds.end());
    const double budget = block / rate;
    state.counters["median us"] = seconds[seconds.size() / 2] * 1e6;
    state.counters["p99.9 us"] = seconds[(size_t) (0.999 * (double) (seconds.size() - 1))] * 1e6;
    state.counters["max us"] = seconds.back() * 1e6;
    state.counters["max/budget"] = seconds.back() / budget;
    // The reading thread's share of one core (resampling at very high quality, loop starts included).
    state.counters["reader %"] = reading / 10.0 * 100.0;
    // The spectrogram's share of one core (transforms and drawing its columns; 0 while hidden).
    state.counters["spectrogram %"] = drawing / 10.0 * 100.0;
    folder.deleteRecursively();
}
} // namespace

BENCHMARK(StationCallback)
    ->ArgsProduct({{0, 2, 6}, {64, 512}, {0, 1}})
    ->ArgNames({"mode", "block", "spectrum"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
