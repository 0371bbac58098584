#pragma once

#include "FilePlayer.h"
#include "Overview.h"
#include "dsp/TempoGrid.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>

/**
    The file's timeline: its waveform, bars numbered on the file's grid (bar 1
    at its origin, the lead-in's bars counting down from 0), the effect's own
    block grid (its blocks start a Fade Offset times the block's
    quarter notes ahead of the beat, so the grid is drawn where they really
    start), the loop and the play position.

    - Click to play from there; drag to loop (on the block grid; hold Alt for
      any range), applied to the player once, when the mouse is let go.
    - Zoom: the mouse wheel with Ctrl (or Cmd) zooms around the pointer, the
      keys + and - around the play head, 0 shows the whole file, and the
      Zoom button the loop. Scroll: the plain wheel, or a drag on the row of
      bar numbers.
    - While playing, the view follows the play head, a page at a time, unless
      the user has scrolled away; it follows again from the next seek, key or
      start of playback.
    - The waveform is read on a thread of its own and fills in while the file
      can already be played; zoomed in closer than its resolution, the
      file's own samples are drawn. It shows the channels the player plays
      (the first two) and its memory is bounded whatever the file's length.
*/
class Timeline : public juce::Component, public juce::SettableTooltipClient
{
public:
    /** `effectGrid` gives the effect's own block grid as it is now. */
    Timeline(FilePlayer& player, std::function<TempoGrid::BlockGrid()> effectGrid);
    ~Timeline() override;

    /** Starts reading the waveform of the file the player has open; shows the whole file. */
    void ShowFile(const juce::File& file);
    /** Whole file (false) or the loop and a little around it (true; only while a loop is set). */
    void SetZoomedToLoop(bool zoomed);
    bool IsZoomedToLoop() const { return zoomedToLoop && player.IsLooping(); }
    /** Whether the whole file's waveform has been read. */
    bool IsWaveformReady() const { return overview.IsFullyRead(); }
    /** Live input plays: no play head on the file. */
    void SetShowingPlayHead(bool shown);

    /** The part of the file shown, in seconds. */
    juce::Range<double> View() const;
    /** Shows `range` (kept within the file, and at least a few milliseconds long). */
    void SetView(juce::Range<double> range);
    /** Zooms in (factor above 1) or out around a time in the file. */
    void ZoomAround(double seconds, double factor);
    /** Shows the whole file again and follows the play head. */
    void ShowWholeFile();
    /** Follows the play head again (after a seek or a key). */
    void Follow() { following = true; }
    bool IsFollowing() const { return following; }
    /** Keeps the play head in view while playing: turns the page when it leaves (the window's timer calls). */
    void FollowPlayHead();

    /** The effect's block start nearest to a time (on the file's grid). */
    double SnapToGrid(double seconds) const;
    /** The effect's last block start at or before a time. */
    double BlockStartAtOrBefore(double seconds) const;
    /** The effect's next block start after one. */
    double NextBlockStart(double blockStart) const;
    /** The effect's block length in seconds at the grid's tempo at a time, at the device's rate. */
    double BlockSecondsAt(double seconds) const;
    /** The bar lines shown: every Nth bar, so that their numbers do not collide at this zoom. */
    int BarStep() const;
    double SecondsAt(float x) const;
    float XAt(double seconds) const;

    static constexpr int numberHeight = 14; // the row of bar numbers above the waveform

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

private:
    void DrawWaveform(juce::Graphics& g, juce::Rectangle<int> area, juce::Range<double> view);
    /** Reads the samples of the view, when close enough to draw them one by one. */
    bool ReadCloseSamples(juce::Range<double> view, int width);

    FilePlayer& player;
    std::function<TempoGrid::BlockGrid()> effectGrid;
    Overview overview{[this] { repaint(); }};
    // The file read again on the message thread, for views closer than the overview's resolution: the
    // channels the player plays, for a view of no more than a few samples a pixel.
    std::unique_ptr<juce::AudioFormatReader> closeReader;
    juce::AudioBuffer<float> closeSamples;
    juce::Range<juce::int64> closeRange;
    juce::Range<double> view;
    bool zoomedToLoop = false, following = true, showingPlayHead = true;
    enum class Drag
    {
        none,
        loop,
        scroll
    } drag = Drag::none;
    double dragFrom = -1.0;
    juce::Range<double> viewAtDragStart;
    // The loop being dragged out.
    double dragStart = 0.0, dragEnd = 0.0;
};
