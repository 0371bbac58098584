#pragma once

#include "OutputTap.h"
#include "SpectrumColumn.h"

#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/**
    A live spectrogram of what the station plays (the effect's output),
    scrolling from right to left, 50 columns a second: frequency on a
    logarithmic axis from 20 Hz to half the device's rate (labelled in kHz),
    level in colour from -120 to 0 dB (the scale on the right; 0 dB is a
    full-scale sine).

    It reads the output through an OutputTap and does its transforms on the
    message thread, so the audio callback only copies. Hidden, it stops
    reading and the callback stops copying.
*/
class LiveSpectrogram : public juce::Component, private juce::Timer
{
public:
    LiveSpectrogram(OutputTap& tap, std::function<double()> sampleRate);
    ~LiveSpectrogram() override;

    static constexpr double lowestFrequency = 20.0;
    static constexpr float floorDecibels = -120.0f;
    static constexpr int columnsPerSecond = 50;

    /** Takes what the tap holds and draws a column for every 1/50 s of it (the timer does this). */
    void Consume();
    /** Where the spectrogram itself is drawn (without its axis labels and scale). */
    juce::Rectangle<int> PlotArea() const;
    /** The frequency drawn at a height within the plot (0 at its top), and back. */
    double FrequencyAt(float y) const;
    float YAt(double frequency) const;
    /** The level in dB the newest column shows at a frequency (the floor before the first column). */
    float NewestLevel(double frequency) const;
    /** Columns drawn so far. */
    juce::int64 ColumnsDrawn() const { return columns; }
    /** The colour of a level in dB. */
    static juce::Colour LevelColour(float decibels);

    void paint(juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;

private:
    void timerCallback() override { Consume(); }
    /** Sets the transform up for the device's rate; false while there is none. */
    bool FollowRate();
    void AddColumn();
    double Nyquist() const { return 0.5 * rate; }

    OutputTap& tap;
    std::function<double()> sampleRate;
    double rate = 0.0;
    std::unique_ptr<SpectrumColumn> column;
    int size = 0, hop = 0, sinceColumn = 0;
    std::vector<float> history, incoming;
    int historyWrite = 0;
    // For each row of the plot from the top, the range of bins it shows.
    std::vector<std::pair<int, int>> rowBins;
    std::vector<float> newestColumn; // dB, per row from the top
    juce::int64 columns = 0;
    juce::Image image;
};
