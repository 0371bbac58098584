#pragma once

#include "ListeningStation.h"

#include <juce_gui_basics/juce_gui_basics.h>

class LumivexAudioProcessor;

/** The file's timeline: the block grid, the loop, the play position; click to seek, drag to loop. */
class PositionBar : public juce::Component
{
public:
    PositionBar(FilePlayer& player, std::function<double()> blockQuarterNotes);

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;

    /** A time snapped to the nearest block start (the grid of "Block Size" at the player's tempo). */
    double SnapToGrid(double seconds) const;

private:
    double SecondsAt(float x) const;
    float XAt(double seconds) const;

    FilePlayer& player;
    std::function<double()> blockQuarterNotes;
    double dragFrom = -1.0;
    bool dragged = false;
};

/** Input and output levels: peak and RMS in dBFS, as bars and numbers. */
class MeterView : public juce::Component
{
public:
    MeterView(LevelMeter& input, LevelMeter& output);
    void paint(juce::Graphics& g) override;
    /** Takes the levels measured since the last call, with a short hold; call on a timer. */
    void Refresh();

    LevelMeter::Reading input, output; // as shown, in full-scale units

private:
    LevelMeter& inputMeter;
    LevelMeter& outputMeter;
};

/**
    The Standalone program's window content: a transport strip (open a file or
    take live input, play, loop, tempo and time signature, the timeline, level
    meters) above the plug-in's own editor.
*/
class StationComponent : public juce::Component, public juce::FileDragAndDropTarget, private juce::Timer
{
public:
    StationComponent(ListeningStation& station, LumivexAudioProcessor& processor,
                     std::function<void()> showAudioSettings);
    ~StationComponent() override;

    /** Opens a file for playback; a message in the strip says what happened. */
    bool OpenFile(const juce::File& file);
    /** Sets the tempo and time signature fields (and the player). */
    void SetTempo(double quarterNotesPerMinute);
    void SetTimeSignature(int numerator, int denominator);
    /** Loops bars `first` to `last` (from 1, both whole). */
    void LoopBars(int first, int last);
    void TogglePlay();

    juce::String GetMessage() const { return message.getText(); }
    MeterView& Meters() { return meters; }

    void resized() override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;

    static constexpr int stripHeight = 150;

private:
    void timerCallback() override;
    void ChooseFile();
    void ShowSource();

    ListeningStation& station;
    LumivexAudioProcessor& processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::function<void()> showSettings;

    juce::TextButton openButton{"Open..."}, playButton{"Play"}, loopButton{"Loop"}, settingsButton{"Audio..."};
    juce::ComboBox source;
    juce::Label tempoCaption{{}, "Tempo"}, tempo, signatureCaption{{}, "Time"}, signature, timeText, message;
    juce::ToggleButton letInputThrough{"Let input through"};
    PositionBar bar;
    MeterView meters;
    std::unique_ptr<juce::FileChooser> chooser;
};
