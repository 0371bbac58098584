#pragma once

#include "LevelMeter.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Input and output levels: peak and RMS in dBFS, as bars and numbers ("-inf" for silence). */
class MeterView : public juce::Component
{
public:
    MeterView(LevelMeter& input, LevelMeter& output);
    void paint(juce::Graphics& g) override;
    /** Takes the levels measured since the last call, with a short hold; call on a timer. */
    void Refresh();

    LevelMeter::Reading input, output; // as shown, in full-scale units

private:
    LevelMeter& inputMeter;
    LevelMeter& outputMeter;
};
