#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    Where the station's window puts its parts, for a size: two rows of controls at the top, the meters and
    the message at the bottom above the effect's editor (which keeps its own size), and the timeline above
    the spectrogram in what is left. Worked out apart from the components, so that the window and the
    tests that read its pixels use the one layout.
*/
struct StationLayout
{
    juce::Rectangle<int> open, play, loop, zoom, source, ab, spectrumButton, settings;
    juce::Rectangle<int> tempoCaption, tempo, grid, signatureCaption, signature, rate, time;
    juce::Rectangle<int> meters, letInputThrough, message;
    juce::Rectangle<int> timeline, spectrogram; // the spectrogram empty when it is hidden
    juce::Point<int> editor;                    // the editor's top left

    static constexpr int minimumTimelineHeight = 68, minimumSpectrogramHeight = 100;

    static StationLayout For(juce::Rectangle<int> bounds, juce::Point<int> editorSize, bool spectrogramShown,
                             bool inputSwitchShown);
};
