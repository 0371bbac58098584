#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

/**
    One column of a spectrogram, as both spectrograms make theirs (the render
    tool's picture and the station's live one): a frame of samples through a
    periodic Hann window and a transform, and the level of the loudest bin in
    a range in dB against a full-scale sine.
*/
class SpectrumColumn
{
public:
    /** A transform of 2^order points. */
    explicit SpectrumColumn(int order);

    int Size() const { return size; }
    /** The frame to fill with `Size()` samples, oldest first, before Transform. */
    float* Frame() { return transform.data(); }
    /** Windows the frame and transforms it: the bins' magnitudes replace it. */
    void Transform();
    /** The loudest of bins `from` to `to` (both included) in dB, a full-scale sine at 0, no lower than `floor`. */
    float PeakDecibels(int from, int to, float floor) const;

private:
    const int size;
    juce::dsp::FFT fft;
    std::vector<float> window, transform;
};
