#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The maker's look: engraved rotary knobs with ticks, flat dark toggle buttons with a hard shadow. */
class VornellLookAndFeel : public juce::LookAndFeel_V4
{
public:
    VornellLookAndFeel();
    ~VornellLookAndFeel() override;

    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                              bool highlighted, bool down) override;
    juce::Font getTextButtonFont(juce::TextButton& button, int buttonHeight) override;
    void drawButtonText(juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down) override;
    juce::Font getLabelFont(juce::Label& label) override;
    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float position, float startAngle,
                          float endAngle, juce::Slider& slider) override;

    /** Positions (0..1) of a knob's ticks for a slider's interval and range. */
    static std::vector<float> TickPositions(double interval, double minimum, double maximum);

    float fontHeight = 16.0f;
};
