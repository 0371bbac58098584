#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    Where the program's window opens: where it was last time if that is still
    on a screen, else in the middle of the main screen; always at its normal
    size (a window closed before it was sized, or a screen that has gone,
    must not follow the user to every start).
*/
namespace WindowPlacement
{
/** `saved` is what the last session left ("x y w h", empty if none); `screens` are the user areas of the
    displays, the main one first. */
juce::Rectangle<int> Place(const juce::String& saved, juce::Point<int> normalSize,
                           const juce::Array<juce::Rectangle<int>>& screens);
/** Whether a window's bounds are worth remembering: its normal size, mostly on a screen. */
bool WorthSaving(juce::Rectangle<int> bounds, juce::Point<int> normalSize,
                 const juce::Array<juce::Rectangle<int>>& screens);
} // namespace WindowPlacement
