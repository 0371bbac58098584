#pragma once

#include "FileGrid.h"
#include "FileWatch.h"
#include "ListeningStation.h"
#include "LiveSpectrogram.h"
#include "MeterView.h"
#include "StationActions.h"
#include "StationLayout.h"
#include "StripMessage.h"
#include "Timeline.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class LumivexAudioProcessor;

/**
    The Standalone program's window content: a transport strip (open a file or
    take live input, play, loop, zoom, A/B, the file's grid with its tempo,
    where it came from and its corrections, the time signature, the timeline,
    level meters, messages), a live spectrogram of what is heard, and the
    plug-in's own editor, at its own size, below them. The timeline and the
    spectrogram grow with the window. The open file is watched on disk: a
    new bounce written over it is read again once it rests (the place, the
    loop and the grid kept where it is long enough), and a file deleted or
    moved goes on playing from what was opened, with a word in the strip.

    Keys: StationActions holds them, their labels and their help (the timeline's tooltip, the Grid menu and
    `--help` read it). The window forwards the keys it gets, so they work before anything inside has the
    focus.
*/
class StationComponent : public juce::Component, public juce::FileDragAndDropTarget, private juce::Timer
{
public:
    StationComponent(ListeningStation& station, LumivexAudioProcessor& processor, FileGrid& grid,
                     std::function<void()> showAudioSettings);
    ~StationComponent() override;

    /** Opens a file for playback; the strip says what happened. */
    bool OpenFile(const juce::File& file);
    /** The user's tempo for the grid (bar 1 stays). Values outside the limits are refused. */
    void SetTempo(double quarterNotesPerMinute);
    /** The time signature of the grid. Values outside the limits are refused. */
    void SetTimeSignature(MusicalTime::TimeSignature signature);
    /** Loops bars `first` to `last` (both whole, on the grid), cut to the file. */
    void LoopBars(int first, int last);
    void TogglePlay();

    /** Called with the file's rate when a file opens, so the program can ask the device for it. */
    std::function<void(double)> onFileOpened;
    /** Called when the source changes (true: live input), so the program can open the device's input. */
    std::function<void(bool)> onSourceChanged;
    /** Says something the user should know once (a saved file that was damaged and reset), in the strip. */
    void ShowNotice(const juce::String& text) { ShowProblem(text); }
    /** Shows that the audio device went away (the transport stops) or came back. */
    void ShowDeviceState(bool lost, const juce::String& text);
    /** What the keys do, as the timeline's tooltip says it. */
    static juce::String KeyHelp();

    /** Hears the plain file (true) or the effect (false), from the effect's next block start. */
    void SetPlain(bool plain);
    void ShowSpectrogram(bool shown);
    /** Hides any tooltip (the window moved away from under it). */
    void HideTips();

    juce::String GetMessage() const { return message.getText(); }
    MeterView& Meters() { return meters; }
    Timeline& GetTimeline() { return timeline; }
    LiveSpectrogram& GetSpectrogram() { return spectrogram; }

    void resized() override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;

    // The window's sizes: the plug-in's editor (370 x 270) below a strip that needs 480 pixels across, and
    // the timeline and spectrogram at least this tall.
    static constexpr int normalWidth = 640, normalHeight = 690, minimumWidth = 580, minimumHeight = 590;
    static constexpr int minimumTimelineHeight = StationLayout::minimumTimelineHeight,
                         minimumSpectrogramHeight = StationLayout::minimumSpectrogramHeight;

private:
    void timerCallback() override;
    void ChooseFile();
    void ShowSource();
    void ShowProblem(const juce::String& text);
    /** Moves playback by `seconds` from where it is, within the file. */
    void MoveBy(double seconds);
    /** Moves the loop by `loops` of its own lengths, within the file. */
    void MoveLoop(int loops);
    void ShowRate();
    /** The file the player has open: its waveform, and what the strip says of it. */
    void ShowOpenFile();
    /** Says when a slowed mode switched on while playing must first capture a block. */
    void ShowSlowedStart();
    /** What the strip says of the open file, with the news of its beat. */
    juce::String FileText() const;
    /** The grid's tempo and source in the tempo field, its kind on the grid button, the analysis in the strip. */
    void ShowGrid();
    void ShowGridMenu();
    /** Follows the open file on disk: a new bounce over it is read again, a file that has gone said so. */
    void WatchFile();
    /** The grid's keys; false if `key` is not one of them. */
    void Do(StationActions::Action action);

    ListeningStation& station;
    LumivexAudioProcessor& processor;
    FileGrid& fileGrid;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::function<void()> showSettings;

    juce::TextButton openButton{"Open..."}, playButton{"Play"}, loopButton{"Loop"}, zoomButton{"Zoom"},
        abButton{"Effect"}, spectrumButton{"Spectrum"}, settingsButton{"Audio..."}, gridButton{"Steady"};
    juce::ComboBox source;
    juce::Label tempoCaption{{}, "Tempo"}, tempo, signatureCaption{{}, "Signature"}, signature, timeText, rateText;
    StripMessage message;
    juce::ToggleButton letInputThrough{"Let input through"};
    Timeline timeline;
    MeterView meters;
    LiveSpectrogram spectrogram;
    bool slowedWasOn = false; // a mode already on when the window opens is no switch during play
    std::unique_ptr<juce::FileChooser> chooser;
    FileWatch watch;
    int ticks = 0;
    juce::String fileMessage; // what the strip says about the file, shown again after the input's message
};
