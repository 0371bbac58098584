/*
 * Cuts the window's rectangle into the parts' rectangles by slicing strips off a shrinking area.
 * Each slice takes from what the earlier ones left, so the order of the calls is itself the
 * layout. The fixed rows go first, from the top and the bottom, and the timeline and spectrogram
 * divide the remainder.
 */
#include "StationLayout.h"

StationLayout StationLayout::For(juce::Rectangle<int> bounds, juce::Point<int> editorSize, bool spectrogramShown,
                                 bool inputSwitchShown)
{
    StationLayout l;
    // The editor keeps its size at the bottom; the timeline and the spectrogram share what the window has
    // beyond the fixed rows.
    auto area = bounds.withTrimmedBottom(editorSize.y).reduced(8, 6);
    auto row = area.removeFromTop(24);
    for (auto* button : {&l.open, &l.play, &l.loop, &l.zoom})
        *button = row.removeFromLeft(64).reduced(2, 0);
    l.source = row.removeFromLeft(80).reduced(2, 0);
    l.ab = row.removeFromLeft(64).reduced(2, 0);
    l.settings = row.removeFromRight(70).reduced(2, 0);
    l.spectrumButton = row.removeFromRight(76).reduced(2, 0);

    area.removeFromTop(4);
    row = area.removeFromTop(22);
    l.tempoCaption = row.removeFromLeft(46);
    l.tempo = row.removeFromLeft(104);
    l.grid = row.removeFromLeft(62).reduced(2, 0);
    l.signatureCaption = row.removeFromLeft(64);
    l.signature = row.removeFromLeft(44);
    l.rate = row.removeFromRight(100);
    l.time = row.reduced(10, 0);

    area.removeFromTop(4);
    // The last 4 of these pixels are given to no part: they keep the message off the editor.
    auto bottom = area.removeFromBottom(20 + 4 + 30 + 4);
    l.meters = bottom.removeFromTop(30);
    bottom.removeFromTop(4);
    row = bottom.removeFromTop(20);
    if (inputSwitchShown)
        l.letInputThrough = row.removeFromRight(130);
    l.message = row;

    // The rest: the timeline above the spectrogram, two fifths to three.
    if (spectrogramShown)
    {
        // In a 640 x 690 window with an editor 270 high, 296 pixels are left here: the timeline
        // gets min(192, 118) = 118, the spectrogram 170 after two gaps of 4. When space is short
        // the timeline's minimum wins.
        const int timelineHeight =
            juce::jmax(minimumTimelineHeight,
                       juce::jmin(area.getHeight() - minimumSpectrogramHeight - 4, area.getHeight() * 2 / 5));
        l.timeline = area.removeFromTop(timelineHeight);
        area.removeFromTop(4);
        l.spectrogram = area.withTrimmedBottom(4);
    }
    else
        l.timeline = area.removeFromTop(juce::jmax(minimumTimelineHeight, area.getHeight() - 4));

    l.editor = {bounds.getX() + (bounds.getWidth() - editorSize.x) / 2, bounds.getBottom() - editorSize.y};
    return l;
}
