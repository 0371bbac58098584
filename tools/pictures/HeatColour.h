#pragma once

#include <juce_graphics/juce_graphics.h>

/** The colour of a level from 0 (the floor) to 1 (full scale) in the programs' spectrograms: dark blue through
    purple and orange to pale yellow, so that quiet detail stays visible and the loud stands out. */
inline juce::Colour HeatColour(float level)
{
    level = juce::jlimit(0.0f, 1.0f, level);
    static const juce::Colour stops[] = {juce::Colour(0xFF000008), juce::Colour(0xFF2A0A5E), juce::Colour(0xFF8C1D6E),
                                         juce::Colour(0xFFE0542A), juce::Colour(0xFFFFC64A), juce::Colour(0xFFFFFFE0)};
    const float scaled = level * 5.0f;
    const int index = juce::jmin(4, (int) scaled);
    return stops[index].interpolatedWith(stops[index + 1], scaled - (float) index);
}
