#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    Where the program's window opens and how large: where it was last time
    and at the size it had, if that is still on a screen and fits it; else in
    the middle of the main screen at its normal size. (A window closed before
    it was sized, or a screen that has gone, must not follow the user to every
    start.)
*/
namespace WindowPlacement
{
struct Sizes
{
    juce::Point<int> normal;  // the size a first start opens at
    juce::Point<int> minimum; // the smallest the window may be
};

/** `saved` is what the last session left ("x y w h", empty if none); `screens` are the user areas of the
    displays, the main one first. */
juce::Rectangle<int> Place(const juce::String& saved, Sizes sizes, const juce::Array<juce::Rectangle<int>>& screens);
/** Whether a window's bounds are worth remembering: at least its minimum size, mostly on a screen and no
    larger than it. */
bool WorthSaving(juce::Rectangle<int> bounds, Sizes sizes, const juce::Array<juce::Rectangle<int>>& screens);
} // namespace WindowPlacement
