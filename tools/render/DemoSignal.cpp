#include "DemoSignal.h"

#include <cmath>

juce::AudioBuffer<float> DemoSignal::Make(double sampleRate, double seconds)
{
    const int n = (int) (sampleRate * seconds);
    juce::AudioBuffer<float> audio(2, n);
    juce::Random random(1234); // the same demo every time
    const double twoPi = juce::MathConstants<double>::twoPi;
    double sweepPhase = 0.0;
    float hiss = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        const double t = i / sampleRate;
        // A steady tone, the easiest thing to follow down an octave.
        double x = 0.2 * std::sin(twoPi * toneFrequency * t);
        // High-frequency content the ear judges poorly: a sweep from 9 to 15 kHz...
        const double sweepFrequency = 9000.0 + 6000.0 * t / seconds;
        sweepPhase += twoPi * sweepFrequency / sampleRate;
        x += 0.08 * std::sin(sweepPhase);
        // ...and a little high-passed hiss.
        const float white = random.nextFloat() * 2.0f - 1.0f;
        x += 0.02 * (white - hiss);
        hiss = white;
        // A few clicks.
        if (i > 0 && i % (int) (1.5 * sampleRate) == 0)
            x += 0.6;
        audio.setSample(0, i, (float) x);
        audio.setSample(1, i, (float) x);
    }
    return audio;
}
