#include "StripMessage.h"

#include "StationColours.h"

StripMessage::StripMessage()
{
    setComponentID("message");
    // A long message is squeezed a little before it is cut.
    setMinimumHorizontalScale(0.8f);
}

void StripMessage::Say(const juce::String& text)
{
    setColour(juce::Label::textColourId, StationColours::text);
    setText(text, juce::dontSendNotification);
}

void StripMessage::Warn(const juce::String& text)
{
    setColour(juce::Label::textColourId, StationColours::warning);
    setText(text, juce::dontSendNotification);
}
