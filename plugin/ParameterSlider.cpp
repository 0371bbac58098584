#include "ParameterSlider.h"

void ValueChangeListener::parameterValueChanged(int, float) { changed = true; }
void ValueChangeListener::parameterGestureChanged(int, bool) {}

ParameterSlider::ParameterSlider() { setSliderStyle(juce::Slider::RotaryVerticalDrag); }

ParameterSlider::~ParameterSlider()
{
    if (parameter != nullptr)
        parameter->removeListener(&valueChangeListener);
}

// The slider's own layout is all a knob needs; the override is where a knob would add to it.
void ParameterSlider::resized() { juce::Slider::resized(); }

void ParameterSlider::Assign(juce::AudioParameterFloatVornell* parameterToControl, juce::Slider::SliderStyle style)
{
    parameter = parameterToControl;
    setSliderStyle(style);

    textFromValueFunction = [this](double value)
    { return juce::String::fromUTF8(parameter->GetValueAsText((float) value).c_str()); };

    const auto names = (double) parameter->GetModeNames().size();
    const auto steps = (double) parameter->GetNumberOfModeStepsAllocated();
    if (parameter->translation == juce::AudioParameterFloatVornell::Modes && names >= 2 && steps >= 2)
    {
        const double maximum = (names - 1.0) / (steps - 1.0);
        setRange(0.0, maximum, maximum / (names - 1.0));
    }
    else if (parameter->translation == juce::AudioParameterFloatVornell::Modes || steps < 2)
    {
        setRange(0.0, 1.0, 0.0); // continuous; also a modes parameter with fewer than two modes
    }
    else
    {
        setRange(0.0, 1.0, 1.0 / (steps - 1.0));
    }

    setTextBoxStyle(juce::Slider::TextBoxBelow, true, 100, 20);
    setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour(juce::Slider::textBoxTextColourId, juce::Colour(0xFF909090));

    setVelocityModeParameters(
        0.05, 1, 0.1, false,
        (juce::ModifierKeys::Flags)(juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier));
    setVelocityBasedMode(false);

    onDragStart = [this]
    {
        parameter->beginChangeGesture();
        // Alt at the start of a drag makes the whole drag ten times finer.
        setMouseDragSensitivity(juce::ModifierKeys::currentModifiers.isAltDown() ? 2500 : 250);
    };
    onDragEnd = [this] { parameter->endChangeGesture(); };

    setDoubleClickReturnValue(true, (double) parameter->GetDefaultVal(), juce::ModifierKeys::ctrlModifier);
    parameter->addListener(&valueChangeListener);
}
