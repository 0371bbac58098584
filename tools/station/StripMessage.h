#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The strip's line of messages: what the station says of the file, the input, the grid and the device.
    A message is said in the text's colour, or warned in the warning's (a thing to act on, or to check).
*/
class StripMessage : public juce::Label
{
public:
    StripMessage();

    void Say(const juce::String& text);
    void Warn(const juce::String& text);
    void Show(const juce::String& text, bool warning) { warning ? Warn(text) : Say(text); }
    /** Another text in the colour the last one had. */
    void Replace(const juce::String& text) { setText(text, juce::dontSendNotification); }
};
