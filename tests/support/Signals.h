#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "HostParameters.h"
#include "RenderLoop.h"

// Signals, measurements and a block-by-block runner shared by the tests.
namespace testsupport
{
struct DrumPattern;

juce::AudioBuffer<float> Sine(double frequency, double sampleRate, int numSamples, float amplitude,
                              int numChannels = 2);

/** Frequency from the rising zero crossings in [from, to). Returns 0 with fewer than two crossings. */
double ZeroCrossingFrequency(const float* samples, int from, int to, double sampleRate);

double Rms(const float* samples, int from, int to);
bool AllFinite(const juce::AudioBuffer<float>& audio);
float Peak(const float* samples, int from, int to);

/** Appends the first `numSamples` of `block` to `audio` (which grows), channel by channel. */
void Append(juce::AudioBuffer<float>& audio, const juce::AudioBuffer<float>& block, int numSamples);

/** Writes `audio` to a WAV file of `bits` bits (32: floating point); returns the file. */
juce::File WriteWav(const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits);

/** Writes `pattern` as a WAV file of `bits` bits, the same on every channel, at 0.8 of its level so that
    lossy encoders have headroom; returns the file. */
juce::File WriteDrums(const juce::File& file, const DrumPattern& pattern, int bits, int numChannels = 2);
/** Twelve bars of rock drums at 128 with 0.37 s before bar 1, as a 24-bit stereo WAV: the mix the real program's
    tests find the beat of. */
juce::File DrumsWithALeadIn(const juce::File& file);

/** Plays `input` through `processor` in host blocks of `blockSize`, moving the play head as a host does. */
juce::AudioBuffer<float> Run(juce::AudioProcessor& processor, lumivex::HostPlayHead& playHead,
                             const juce::AudioBuffer<float>& input, int blockSize, double sampleRate);

/** Sets a processor's parameter by its ID through the host-facing path; throws if there is none. */
void SetParameter(juce::AudioProcessor& processor, const juce::String& id, float normalised);

using lumivex::ApplyMode;
using lumivex::Mode;
using lumivex::modes;
} // namespace testsupport
