#pragma once

#include <juce_graphics/juce_graphics.h>

namespace testsupport
{
/** Writes `image` as NAME.png into the folder that LUMIVEX_SCREENSHOTS names (`make screenshots` names docs/),
    and nowhere without it: the pictures of the README come from the tests that check what they show, and a
    test run writes none. */
void SaveScreenshot(const juce::Image& image, const juce::String& name);
} // namespace testsupport
