/*
 * Lays out the plugin window, with four toggle buttons, two knobs and a title strip, and keeps it
 * in step with the processor's parameters. A user's change goes from the control to its parameter
 * through the host notification, and then flags are raised on the processor. The way back is
 * polled: a timer copies the parameter values into the controls 30 times a second without
 * notifications, so nothing echoes. Buttons and the processor's toggle parameters are matched by
 * index, so both arrays must keep the same order.
 */
#include "PluginEditor.h"

#include <cstdio>

namespace
{
constexpr int editorWidth = 370;
constexpr int knobWidth = 110;
constexpr int knobHeight = 100;
} // namespace

LumivexAudioProcessorEditor::LumivexAudioProcessorEditor(LumivexAudioProcessor& p)
    : AudioProcessorEditor(p)
    , buttons{&noiseButton, &halfSpeedButton, &quarterSpeedButton, &blendButton}
    , processorRef(p)
{
    // setSize calls resized() at once, which places the buttons and reads the toggle parameters,
    // so the button array and processorRef must already be initialised.
    setSize(editorWidth, (int) (buttonTop + (float) buttons.size() * (buttonHeight + buttonSpacing)));

    blockSizeSlider.setBounds((int) (marginLeft + buttonWidth + 5.0f), (int) (buttonTop + sliderOffsetY), knobWidth,
                              knobHeight);
    // This knob starts 85 pixels right of the other, and each is 110 wide, so they overlap by 25.
    fadeOffsetSlider.setBounds((int) (marginLeft + buttonWidth + 90.0f), (int) (buttonTop + sliderOffsetY), knobWidth,
                               knobHeight);
    blockSizeSlider.Assign(processorRef.blockSizeParameter, juce::Slider::RotaryVerticalDrag);
    fadeOffsetSlider.Assign(processorRef.fadeOffsetParameter, juce::Slider::RotaryVerticalDrag);
    blockSizeSlider.addListener(this);
    fadeOffsetSlider.addListener(this);

    noiseButton.setButtonText("Noise & Clicks");
    halfSpeedButton.setButtonText("Half Speed");
    halfSpeedButton.setTooltip("Use this to check high frequency content");
    quarterSpeedButton.setButtonText("Quarter Speed");
    quarterSpeedButton.setTooltip("Use this to check very high frequency content");
    blendButton.setButtonText("Blend");
    blendButton.setTooltip("Enable blending algorithm for low speed");

    for (auto* button : buttons)
    {
        // A click does not flip the button's state by itself; buttonClicked works out the new
        // state and sets it.
        button->setToggleable(true);
        addAndMakeVisible(button);
        button->addListener(this);
    }
    // "Fade Offset" is added last, so it gets the mouse where the two knobs overlap.
    addAndMakeVisible(blockSizeSlider);
    addAndMakeVisible(fadeOffsetSlider);

    setLookAndFeel(&lookAndFeel);
    startTimerHz(30);
}

LumivexAudioProcessorEditor::~LumivexAudioProcessorEditor()
{
    // Members are destroyed after this body, so the timer must stop using them and the
    // look-and-feel must be detached first.
    stopTimer();
    setLookAndFeel(nullptr);
}

juce::String LumivexAudioProcessorEditor::VersionLine()
{
    char text[64] = {};
    std::snprintf(text, sizeof(text), "version %d - ", juce::AudioProcessorVornell::pluginVersion);
    return juce::String(text) + "https://vornell.example";
}

void LumivexAudioProcessorEditor::paint(juce::Graphics& g)
{
    const int width = getWidth();
    g.fillAll(juce::Colour(0xFF101820));

    g.setColour(juce::Colour(0xFFFFFFFF));
    g.setFont(juce::FontOptions(fontSize));
    drawLabelFor(g, &blockSizeSlider);
    drawLabelFor(g, &fadeOffsetSlider);

    // Filled after the labels, so the strip covers whatever part of them reaches into it.
    g.setColour(juce::Colour(0xFF000000));
    g.fillRect(0, 0, width, (int) (fontSize + 11.0f));

    g.setColour(juce::Colour(0xFF707880));
    g.setFont(juce::FontOptions(12.5f));
    g.drawFittedText(VersionLine(), 7, 27, width - 7, (int) fontSize, juce::Justification::centred, 1);

    g.setColour(juce::Colour(0xFFD0D0D0));
    g.setFont(juce::FontOptions(fontSize));
    g.drawFittedText("Vornell's Lumivex", 7, 6, width - 7, (int) fontSize, juce::Justification::centred, 1);
}

void LumivexAudioProcessorEditor::drawLabelFor(juce::Graphics& g, ParameterSlider* slider)
{
    if (slider == nullptr || slider->parameter == nullptr)
        return;
    g.drawFittedText(slider->parameter->getName(100), slider->getX(), slider->getY() - 10, slider->getWidth(), 16,
                     juce::Justification::centred, 1);
}

void LumivexAudioProcessorEditor::resized()
{
    for (size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->setBounds((int) marginLeft, (int) (buttonTop + (float) i * (buttonHeight + buttonSpacing)),
                              (int) buttonWidth, (int) buttonHeight);
    buttonClicked(nullptr);
}

void LumivexAudioProcessorEditor::MarkProcessor()
{
    // Callers raise these flags after writing the parameter, so the processor finds the new value
    // when it reacts.
    processorRef.parametersChanged = true;
    processorRef.resyncRequested = true;
}

void LumivexAudioProcessorEditor::sliderValueChanged(juce::Slider* slider)
{
    auto* knob = dynamic_cast<ParameterSlider*>(slider);
    if (knob == nullptr || knob->parameter == nullptr)
        return;
    knob->parameter->setValueNotifyingHost((float) knob->getValue());
    MarkProcessor();
}

// Serves clicks and refreshes alike: a null button matches no entry, so only the states are copied
// from the parameters.
void LumivexAudioProcessorEditor::buttonClicked(juce::Button* button)
{
    auto& toggles = processorRef.toggleParameters;
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        if (buttons[i] != button)
            continue;
        // The button still shows the state last copied, so a click asks for its opposite.
        const bool newState = !button->getToggleState();
        if (newState == toggles[i]->get())
            continue; // the host already set what the click asks for
        toggles[i]->setValueNotifyingHost(newState ? 1.0f : 0.0f);
        // Half and quarter speed exclude each other.
        if (i == 1 && newState)
            toggles[2]->setValueNotifyingHost(0.0f);
        if (i == 2 && newState)
            toggles[1]->setValueNotifyingHost(0.0f);
    }

    // Reading back all four also releases the button of the speed just switched off.
    for (size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->setToggleState(toggles[i]->get(), juce::dontSendNotification);

    // Refreshes must not mark the processor, or the timer would do so on every tick.
    if (button != nullptr)
        MarkProcessor();
}

void LumivexAudioProcessorEditor::updateAllParameters()
{
    // With a notification, sliderValueChanged would write the value back to the parameter and mark
    // the processor.
    blockSizeSlider.setValue(processorRef.blockSizeParameter->get(), juce::dontSendNotification);
    fadeOffsetSlider.setValue(processorRef.fadeOffsetParameter->get(), juce::dontSendNotification);
    buttonClicked(nullptr);
}

void LumivexAudioProcessorEditor::timerCallback()
{
    // Every control follows its parameter on every tick; the window is repainted
    // only when a knob's parameter or a toggle changed since the last one.
    std::array<bool, 4> toggles{};
    for (size_t i = 0; i < toggles.size(); ++i)
        toggles[i] = processorRef.toggleParameters[i]->get();
    bool changed = toggles != shownToggles;
    // The exchange stands left of the || so that both knobs' flags are cleared even when a change
    // is already known; otherwise one could linger and cause another repaint.
    for (auto* slider : {&blockSizeSlider, &fadeOffsetSlider})
        changed = slider->valueChangeListener.changed.exchange(false) || changed;
    shownToggles = toggles;
    updateAllParameters();
    if (changed)
        repaint();
}
