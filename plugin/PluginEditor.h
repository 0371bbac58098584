#pragma once

#include <array>

#include "ParameterSlider.h"
#include "PluginProcessor.h"
#include "VornellLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** The fixed 370 x 270 window: four toggle buttons on the left, two knobs on the right. */
class LumivexAudioProcessorEditor : public juce::AudioProcessorEditor,
                                    public juce::Slider::Listener,
                                    public juce::Button::Listener,
                                    public juce::Timer
{
public:
    explicit LumivexAudioProcessorEditor(LumivexAudioProcessor& processor);
    ~LumivexAudioProcessorEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void sliderValueChanged(juce::Slider* slider) override;
    void buttonClicked(juce::Button* button) override;
    void timerCallback() override;

    void updateAllParameters();
    void drawLabelFor(juce::Graphics& g, ParameterSlider* slider);

    /** The line under the title. */
    static juce::String VersionLine();

    juce::TextButton noiseButton;
    juce::TextButton halfSpeedButton;
    juce::TextButton quarterSpeedButton;
    juce::TextButton blendButton;
    std::vector<juce::TextButton*> buttons;
    ParameterSlider blockSizeSlider;
    ParameterSlider fadeOffsetSlider;
    LumivexAudioProcessor& processorRef;
    VornellLookAndFeel lookAndFeel;
    float marginLeft = 15.0f;
    float buttonTop = 70.0f;
    float fontSize = 14.0f;
    float buttonWidth = 140.0f;
    float buttonHeight = 35.0f;
    float sliderOffsetY = 10.0f;
    float buttonSpacing = 15.0f;

private:
    /** Asks the audio thread to recalculate and re-align after a user action. */
    void MarkProcessor();

    // Shows the buttons' tooltips; hosts provide no tooltip window of their own.
    juce::TooltipWindow tooltipWindow{this, 700};
    // The toggles as last shown, to repaint only when one changes.
    std::array<bool, 4> shownToggles{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LumivexAudioProcessorEditor)
};
