/*
 * Windows and transforms one frame in place and reads levels from the resulting magnitudes, so the
 * frame has to be filled again before each Transform.
 */
#include "SpectrumColumn.h"

#include <cmath>

SpectrumColumn::SpectrumColumn(int order)
    : size(1 << order), fft(order), window((size_t) size), transform((size_t) size * 2, 0.0f)
{
    for (int i = 0; i < size; ++i)
        window[(size_t) i] = 0.5f - 0.5f * std::cos(juce::MathConstants<float>::twoPi * (float) i / (float) size);
}

void SpectrumColumn::Transform()
{
    for (int i = 0; i < size; ++i)
        transform[(size_t) i] *= window[(size_t) i];
    // The transform works in a buffer of twice the frame's size, whose upper half may still hold
    // values from the previous column.
    std::fill(transform.begin() + size, transform.end(), 0.0f);
    fft.performFrequencyOnlyForwardTransform(transform.data(), true);
}

float SpectrumColumn::PeakDecibels(int from, int to, float floor) const
{
    float peak = 0.0f;
    for (int bin = juce::jmax(0, from); bin <= to && bin <= size / 2; ++bin)
        peak = juce::jmax(peak, transform[(size_t) bin]);
    // A full-scale sine peaks at size / 4 through the Hann window.
    return juce::Decibels::gainToDecibels(peak * 4.0f / (float) size, floor);
}
