/*
 * Makes test audio, measures it, stores it as WAV files and plays it through a processor. The drum
 * writers both end in WriteWav, which throws when it cannot write, as SetParameter does for an
 * unknown ID, so a broken set-up does not pass for a measurement. The measurements over raw
 * samples take half-open ranges, which the caller must keep inside the data.
 */
#include "Signals.h"

#include "DrumPattern.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <stdexcept>

namespace testsupport
{
juce::AudioBuffer<float> Sine(double frequency, double sampleRate, int numSamples, float amplitude, int numChannels)
{
    juce::AudioBuffer<float> buffer(numChannels, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        // The phase comes from the sample index in double precision, not from a running sum, so
        // rounding errors do not build up over long signals.
        const auto x =
            (float) (amplitude * std::sin(2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate));
        for (int c = 0; c < numChannels; ++c)
            buffer.setSample(c, i, x);
    }
    return buffer;
}

double ZeroCrossingFrequency(const float* x, int from, int to, double sampleRate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (int i = from + 1; i < to; ++i)
    {
        // Strict on one side only: -0.5, 0, 0.5 counts as one crossing, and the divisor below is
        // always above zero.
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            // Interpolate the crossing between the two samples.
            const double at = (i - 1) + (double) -x[i - 1] / (double) (x[i] - x[i - 1]);
            if (first < 0.0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0.0;
    // N crossings span N - 1 periods: crossings at 10, 110 and 210 at 48000 Hz give 2 * 48000 /
    // 200 = 480 Hz.
    return (crossings - 1) * sampleRate / (last - first);
}

double Rms(const float* x, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    // An empty range gives 0 instead of a division by zero.
    return to > from ? std::sqrt(sum / (to - from)) : 0.0;
}

bool AllFinite(const juce::AudioBuffer<float>& audio)
{
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (!std::isfinite(audio.getSample(c, i)))
                return false;
    return true;
}

float Peak(const float* x, int from, int to)
{
    float peak = 0.0f;
    for (int i = from; i < to; ++i)
        peak = std::max(peak, std::abs(x[i]));
    return peak;
}

void Append(juce::AudioBuffer<float>& audio, const juce::AudioBuffer<float>& block, int numSamples)
{
    const int at = audio.getNumSamples();
    // Keeps the samples already there; the channel count follows the block, so an empty buffer can
    // start the chain.
    audio.setSize(block.getNumChannels(), at + numSamples, true);
    for (int c = 0; c < block.getNumChannels(); ++c)
        audio.copyFrom(c, at, block, c, 0, numSamples);
}

juce::File WriteWav(const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits)
{
    juce::WavAudioFormat wav;
    // A FileOutputStream appends to a file that is there: the file is made anew.
    file.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(
        new juce::FileOutputStream(file), sampleRate, (unsigned) audio.getNumChannels(), bits, {}, 0));
    if (writer == nullptr || !writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples()))
        throw std::runtime_error(("cannot write " + file.getFullPathName()).toStdString());
    // The writer is destroyed on return, which completes the header and closes the file before the
    // caller uses it.
    return file;
}

juce::File WriteDrums(const juce::File& file, const DrumPattern& pattern, int bits, int numChannels)
{
    const auto mono = pattern.Render();
    juce::AudioBuffer<float> audio(numChannels, (int) mono.size());
    for (int c = 0; c < numChannels; ++c)
        audio.copyFrom(c, 0, mono.data(), (int) mono.size(), 0.8f);
    return WriteWav(file, audio, pattern.sampleRate, bits);
}

juce::AudioBuffer<float> Run(juce::AudioProcessor& processor, lumivex::HostPlayHead& playHead,
                             const juce::AudioBuffer<float>& input, int blockSize, double sampleRate)
{
    return lumivex::RenderInBlocks(processor, playHead, input, {blockSize}, sampleRate);
}

void SetParameter(juce::AudioProcessor& processor, const juce::String& id, float normalised)
{
    // A mistyped ID would otherwise leave the parameter unchanged and the test running on the
    // wrong settings.
    if (!lumivex::SetParameter(processor, id, normalised))
        throw std::runtime_error(("no parameter " + id).toStdString());
}
juce::File DrumsWithALeadIn(const juce::File& file)
{
    DrumPattern pattern;
    pattern.startTempo = pattern.endTempo = 128.0;
    pattern.leadInSeconds = 0.37;
    pattern.bars = 12;
    return WriteDrums(file, pattern, 24);
}
} // namespace testsupport
