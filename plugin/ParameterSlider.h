#pragma once

#include "AudioParameterFloatVornell.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

/** Notes that a parameter changed, so the editor repaints only when something did. */
class ValueChangeListener : public juce::AudioProcessorParameter::Listener
{
public:
    ~ValueChangeListener() override = default;
    void parameterValueChanged(int parameterIndex, float newValue) override;
    void parameterGestureChanged(int parameterIndex, bool gestureIsStarting) override;

    std::atomic<bool> changed{true}; // written from the host's threads
};

/** A rotary knob bound to one AudioParameterFloatVornell. */
class ParameterSlider : public juce::Slider
{
public:
    ParameterSlider();
    ~ParameterSlider() override;

    void resized() override;

    /** Binds the knob to its parameter: range, value text, gestures, default on double-click. */
    void Assign(juce::AudioParameterFloatVornell* parameterToControl, juce::Slider::SliderStyle style);

    juce::AudioParameterFloatVornell* parameter = nullptr;
    ValueChangeListener valueChangeListener;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ParameterSlider)
};
