#pragma once

#include "FilePlayer.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>

/**
    The file's timeline: its waveform, bars numbered on the player's grid, the
    block grid of the current "Block Size", the loop and the play position.
    Click to seek; drag to loop (on the block grid; hold Alt for any range),
    applied to the player once, when the mouse is let go. The waveform is read
    on a thread of its own and fills in while the file can already be played.
    The view shows the whole file or, zoomed, the loop with a margin.
*/
class Timeline : public juce::Component, public juce::SettableTooltipClient, private juce::ChangeListener
{
public:
    Timeline(FilePlayer& player, std::function<double()> blockQuarterNotes);
    ~Timeline() override;

    /** Starts reading the waveform of the file the player has open. */
    void ShowFile(const juce::File& file);
    /** Whole file (false) or the loop and a little around it (true; only while a loop is set). */
    void SetZoomedToLoop(bool zoomed);
    bool IsZoomedToLoop() const { return zoomedToLoop && player.IsLooping(); }
    /** Whether the whole file's waveform has been read. */
    bool IsWaveformReady() const { return thumbnail.isFullyLoaded(); }

    /** A time snapped to the nearest block start (the grid of "Block Size" at the player's tempo). */
    double SnapToGrid(double seconds) const;
    /** The bar lines shown: every Nth bar, so that their numbers do not collide at this width. */
    int BarStep() const;

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;

private:
    void changeListenerCallback(juce::ChangeBroadcaster*) override { repaint(); }
    juce::Range<double> View() const;
    double SecondsAt(float x) const;
    float XAt(double seconds) const;

    FilePlayer& player;
    std::function<double()> blockQuarterNotes;
    juce::AudioFormatManager formats;
    juce::AudioThumbnailCache cache{4};
    juce::AudioThumbnail thumbnail;
    bool zoomedToLoop = false;
    double dragFrom = -1.0;
    bool dragged = false;
    // The loop being dragged out.
    double dragStart = 0.0, dragEnd = 0.0;
};
