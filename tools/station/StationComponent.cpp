/*
 * Lays a strip of controls, a timeline, meters and a spectrogram around the plug-in's editor, and
 * turns clicks, keys and dropped files into calls on the player, the file's grid and the timeline.
 * Keys and most Grid menu items meet in Do, whose grid corrections end in ShowGrid. The state
 * itself stays in the station, the player and the grid: the controls are read back from them,
 * mostly by a timer that runs 30 times a second. Controls are therefore set without notification,
 * so that showing a state does not trigger the action again. Visibility has to be set before
 * resized, which lays out by it.
 */
#include "StationComponent.h"

#include "StationActions.h"
#include "StationColours.h"
#include "StationLayout.h"

#include "AudioFileOpening.h"
#include "FileIdentity.h"
#include "NumberText.h"

#include "PluginProcessor.h"

namespace
{

// One decimal and no unit: 44100 gives 44.1, and callers add "kHz" themselves.
juce::String Kilohertz(double rate) { return NumberText::Decimals(rate / 1000.0, 1); }
} // namespace

// The station, processor and grid are held by reference, also inside the lambdas given to the
// timeline and the spectrogram, so they must outlive this component. The editor may come back
// null; each use of it below checks for that.
StationComponent::StationComponent(ListeningStation& s, LumivexAudioProcessor& p, FileGrid& g,
                                   std::function<void()> settings)
    : station(s)
    , processor(p)
    , fileGrid(g)
    , editor(p.createEditorIfNeeded())
    , showSettings(std::move(settings))
    , timeline(s.Player(), [&p] { return p.GetBlockGrid(); })
    , meters(s.InputMeter(), s.OutputMeter())
    , spectrogram(s.Tap(), [&s] { return s.Player().GetDeviceSampleRate(); })
{
    playButton.setComponentID("play");
    loopButton.setComponentID("loop");
    openButton.setComponentID("open");
    zoomButton.setComponentID("zoom");
    abButton.setComponentID("ab");
    spectrumButton.setComponentID("spectrum");
    gridButton.setComponentID("grid");
    gridButton.onClick = [this] { ShowGridMenu(); };
    gridButton.setTooltip("The grid: steady (one tempo) or moving (a map through the beats found), and its "
                          "corrections (keys T, H, D, [ ], comma, full stop, 1, M, N)");
    // JUCE flips such a button before it calls onClick, so the handlers below read getToggleState
    // as the state just asked for, not the one before the click.
    for (auto* button : {&loopButton, &zoomButton, &abButton, &spectrumButton})
    {
        button->setClickingTogglesState(true);
        // Lit in the loop's own colour while on.
        button->setColour(juce::TextButton::buttonOnColourId, StationColours::lit);
    }
    for (auto* button :
         {&openButton, &playButton, &loopButton, &zoomButton, &abButton, &spectrumButton, &settingsButton, &gridButton})
    {
        // Space and Home belong to the player, not to whichever button was clicked last.
        button->setWantsKeyboardFocus(false);
        addAndMakeVisible(button);
    }
    openButton.onClick = [this] { ChooseFile(); };
    playButton.onClick = [this] { TogglePlay(); };
    loopButton.onClick = [this] { station.Player().SetLooping(loopButton.getToggleState()); };
    zoomButton.onClick = [this] { timeline.SetZoomedToLoop(zoomButton.getToggleState()); };
    zoomButton.setTooltip("Show the loop and a little around it");
    abButton.onClick = [this] { SetPlain(abButton.getToggleState()); };
    abButton.setTooltip("A/B (key B): the effect, or the plain file, switched at the effect's next block start "
                        "with a 5 ms crossfade; the effect keeps running");
    spectrumButton.onClick = [this] { ShowSpectrogram(spectrumButton.getToggleState()); };
    spectrumButton.setTooltip("A spectrogram of what is heard (key S)");
    settingsButton.onClick = [this]
    {
        if (showSettings)
            showSettings();
    };

    source.setComponentID("source");
    // Ids start at 1 because a ComboBox uses 0 for "nothing selected". The handler below and
    // OpenFile rely on 1 being the file and 2 the input.
    source.addItem("File", 1);
    source.addItem("Input", 2);
    source.setSelectedId(1, juce::dontSendNotification);
    source.setWantsKeyboardFocus(false);
    // The station is switched first: ShowSource asks the station, not this box, which source is
    // on.
    source.onChange = [this]
    {
        const bool input = source.getSelectedId() == 2;
        station.SetSource(input ? ListeningStation::Source::input : ListeningStation::Source::file);
        if (onSourceChanged)
            onSourceChanged(input);
        ShowSource();
    };
    addAndMakeVisible(source);

    for (auto* label : {&tempo, &signature})
    {
        label->setEditable(true);
        label->setColour(juce::Label::outlineColourId, StationColours::well);
        label->setJustificationType(juce::Justification::centred);
        addAndMakeVisible(label);
    }
    tempo.setComponentID("tempo");
    signature.setComponentID("signature");
    // A value outside the rules puts the field back to what the grid has. Edited, the field holds the number
    // alone, without where it came from.
    tempo.onTextChange = [this]
    {
        if (const auto bpm = MusicalTime::ParseTempo(tempo.getText()))
            SetTempo(*bpm);
        ShowGrid();
    };
    // The mean tempo is rounded to a tenth for editing: 119.96 becomes 1199.6, rounds to 1200 and
    // is offered as 120. The text is selected so that typing replaces it.
    tempo.onEditorShow = [this]
    {
        if (auto* editing = tempo.getCurrentTextEditor())
        {
            editing->setText(MusicalTime::FormatTempo(std::round(fileGrid.Grid().MeanTempo() * 10.0) / 10.0), false);
            editing->selectAll();
        }
    };
    // Only the failed case calls ShowGrid here, since SetTimeSignature ends with it.
    signature.onTextChange = [this]
    {
        if (const auto parsed = MusicalTime::ParseTimeSignature(signature.getText()))
            SetTimeSignature(*parsed);
        else
            ShowGrid();
    };
    tempo.setTooltip("Tempo of the file's grid, and where it came from: found in the audio, the file's tag, or "
                     "yours (type one: " +
                     MusicalTime::TempoRule() + ")");
    signature.setTooltip("Time signature of the file's grid: " + MusicalTime::TimeSignatureRule());
    // The cast gives the braced list one element type: message is of a class derived from Label,
    // and without the cast the list's type could not be deduced.
    for (juce::Label* label :
         {&tempoCaption, &signatureCaption, &timeText, &rateText, static_cast<juce::Label*>(&message)})
    {
        label->setColour(juce::Label::textColourId, StationColours::text);
        addAndMakeVisible(label);
    }
    timeText.setComponentID("time");
    rateText.setComponentID("rate");
    rateText.setJustificationType(juce::Justification::centredRight);
    // The button says "let through" while the station keeps "muted", hence the negation here and
    // again in ShowSource.
    letInputThrough.onClick = [this]
    {
        station.SetInputMuted(!letInputThrough.getToggleState());
        ShowSource();
    };
    letInputThrough.setWantsKeyboardFocus(false);
    // Added hidden: ShowSource shows it once the input is the source.
    addChildComponent(letInputThrough);
    timeline.setTooltip(KeyHelp());
    addAndMakeVisible(timeline);
    addAndMakeVisible(meters);
    addAndMakeVisible(spectrogram);
    spectrumButton.setToggleState(true, juce::dontSendNotification);
    if (editor != nullptr)
    {
        addAndMakeVisible(*editor);
        // The editor's tooltip window would show the strip's tips squeezed into the editor: it serves the
        // whole window from here.
        for (auto* child : editor->getChildren())
            if (auto* tips = dynamic_cast<juce::TooltipWindow*>(child))
            {
                // Adding it here takes it out of the editor's list of children, the very list this
                // loop walks, so the loop has to stop at once.
                addChildComponent(tips);
                break;
            }
    }

    // Taken from the processor, so that a slowed mode already on at the start is not announced as
    // just switched on.
    slowedWasOn = processor.IsSlowed();
    ShowGrid();
    // Set before the check for a file, because ShowOpenFile replaces it when the player already
    // has one.
    fileMessage = "Open a file, or choose Input for live audio.";
    message.Replace(fileMessage);
    if (station.Player().HasFile())
        ShowOpenFile();
    setWantsKeyboardFocus(true);
    // Setting the size calls resized, so it comes after the children have been added and their
    // visibility is settled.
    setSize(normalWidth, normalHeight);
    startTimerHz(30);
}

StationComponent::~StationComponent()
{
    // Stopped first, so that no tick reaches for parts that are being taken down.
    stopTimer();
    // As a plug-in wrapper does: the processor lets go of its editor before it is deleted.
    if (editor != nullptr)
        processor.editorBeingDeleted(editor.get());
    editor.reset();
}

juce::String StationComponent::KeyHelp()
{
    return "Keys: " + StationActions::KeyHelp() +
           ". Click: play from there. Drag: loop on the block grid (Alt: any range). Ctrl + wheel: zoom at the "
           "pointer; wheel, or a drag on the bar numbers: scroll.";
}

// The button's toggle shows what was asked for. Its text, set by the timer, shows what is heard,
// and the two can differ until the effect's next block start.
void StationComponent::SetPlain(bool plain)
{
    station.SetPlain(plain);
    abButton.setToggleState(plain, juce::dontSendNotification);
}

// The order matters: resized passes the spectrogram's visibility to the layout, which would
// otherwise still be the one for the old state.
void StationComponent::ShowSpectrogram(bool shown)
{
    spectrogram.setVisible(shown);
    spectrumButton.setToggleState(shown, juce::dontSendNotification);
    resized();
}

// Finds the tooltip window that the constructor moved here from the editor; without an editor
// there may be none, and nothing happens.
void StationComponent::HideTips()
{
    for (auto* child : getChildren())
        if (auto* tips = dynamic_cast<juce::TooltipWindow*>(child))
            tips->hideTip();
}

// Called on every timer tick and compares with the tick before, so the message comes once per
// switching on. The old state is updated even while paused: a mode switched on then is not
// announced when playing starts later.
void StationComponent::ShowSlowedStart()
{
    // Switched on while the file plays, a slowed mode has nothing captured yet: the rest of the block passes
    // through, then one block is silent while the first capture is stretched. The effect needs that block;
    // say so rather than leave a gap unexplained. A/B keeps the effect running and has no such gap.
    const bool slowed = processor.IsSlowed();
    if (slowed && !slowedWasOn && station.Player().IsPlaying())
        message.Replace("The slowed playback starts after one block of capture (its first block is silent).");
    slowedWasOn = slowed;
}

void StationComponent::ShowProblem(const juce::String& text) { message.Warn(text); }

void StationComponent::ShowDeviceState(bool lost, const juce::String& text)
{
    // The flag picks how the message is shown, as the warning flag does in ShowOpenFile. The
    // button is read back from the player rather than worked out from the flag.
    message.Show(text, lost);
    playButton.setButtonText(station.Player().IsPlaying() ? "Pause" : "Play");
}

// The target is held within the file: at 1.5 s, a move of -2 s lands on 0, and a move past the end
// lands on the end.
void StationComponent::MoveBy(double seconds)
{
    auto& player = station.Player();
    player.Seek(juce::jlimit(0.0, player.GetLengthSeconds(), player.GetPositionSeconds() + seconds));
    timeline.Follow();
}

// Steps by whole loops, negative for back. Without a loop the play position moves instead, four
// bars for each step.
void StationComponent::MoveLoop(int loops)
{
    auto& player = station.Player();
    if (!player.IsLooping())
    {
        player.Seek(juce::jlimit(0.0, player.GetLengthSeconds(),
                                 player.Clock().MoveByBars(player.GetPositionSeconds(), 4.0 * loops)));
        timeline.Follow();
        return;
    }
    const double start = player.GetLoopStart(), length = player.GetLoopEnd() - start;
    // The loop keeps its length and stops at the file's edges. In a 20 s file a loop of 10 to 14 s
    // moves on to 14 to 18 s, and the next step, which would start at 18, is held to 16 to 20 s.
    // The inner jmax keeps the upper limit from falling below the lower one if the loop is longer
    // than the file.
    const double moved = juce::jlimit(0.0, juce::jmax(0.0, player.GetLengthSeconds() - length), start + loops * length);
    player.SetLoopRange(moved, moved + length);
}

// Returns false when the player refuses the file; the grid, the timeline and the source are then
// left as they were.
bool StationComponent::OpenFile(const juce::File& file)
{
    auto& player = station.Player();
    if (auto problem = player.Open(file))
    {
        // What was playing goes on playing.
        ShowProblem(*problem);
        return false;
    }
    // Sent with the default notification, so coming from Input this also runs source.onChange,
    // which switches the station. JUCE delivers it later, after this method has returned, and not
    // at all if File was already selected.
    source.setSelectedId(1);
    // Before ShowOpenFile, which shows the grid's status and tempo.
    fileGrid.Open(file);
    ShowOpenFile();
    if (onFileOpened)
        onFileOpened(player.GetFileSampleRate());
    return true;
}

// Reads what it shows from the player and the grid, so it serves a file just opened, one read
// again after a change, and one the player already had when the window was made.
void StationComponent::ShowOpenFile()
{
    const auto& player = station.Player();
    const auto file = player.GetFile();
    timeline.ShowFile(file);
    // The identity comes from the player, noted when it opened the file, not taken from the disk
    // at this point.
    if (const auto opened = player.GetOpenedIdentity())
        watch.Watch(file, *opened);
    const auto warning = player.GetWarning();
    // A file of more channels than a stereo player: which of them are heard, and shown.
    const int channels = player.GetFileChannels();
    const auto heard = channels > 2
                           ? ", " + juce::String(channels) + " channels: 1 and 2 are played, the others not heard"
                           : juce::String();
    // A warning takes the place of name, length and rate, but the note on channels follows either
    // way: a file of six channels still says that 1 and 2 are played.
    fileMessage = warning.isNotEmpty() ? warning + heard
                                       : file.getFileName() + ": " + NumberText::Clock(player.GetLengthSeconds()) +
                                             ", " + Kilohertz(player.GetFileSampleRate()) + " kHz" + heard;
    message.Show(FileText(), warning.isNotEmpty());
    ShowRate();
    ShowGrid();
    timeline.repaint();
}

// Builds the line from fileMessage and the grid's status each time it is asked, so callers can put
// it back after another message without keeping a copy.
juce::String StationComponent::FileText() const
{
    // A warning about the file stays alone: it matters more than the beat.
    const auto& player = station.Player();
    if (!player.HasFile() || player.GetWarning().isNotEmpty() || fileGrid.Status().isEmpty())
        return fileMessage;
    // Unsure first, where it is seen however narrow the strip.
    if (fileGrid.Unsure())
        return fileGrid.Status() + "   " + fileMessage;
    return fileMessage + "   " + fileGrid.Status();
}

void StationComponent::ShowGrid()
{
    // A field being edited is left alone: the timer also gets here when the grid has news, and
    // would overwrite what is being typed.
    if (tempo.getCurrentTextEditor() == nullptr)
        tempo.setText(fileGrid.Describe(), juce::dontSendNotification);
    if (signature.getCurrentTextEditor() == nullptr)
        signature.setText(MusicalTime::FormatTimeSignature(fileGrid.Signature()), juce::dontSendNotification);
    gridButton.setButtonText(fileGrid.IsMoving() ? "Moving" : "Steady");
    // The analysis's news follows what the strip says of the file, unless something else is being said; an
    // unsure analysis in the warning's colour, as a thing to check.
    if (station.GetSource() == ListeningStation::Source::file &&
        (message.getText().startsWith(fileMessage) || message.getText().startsWith("Unsure")))
    {
        const bool warn = station.Player().GetWarning().isNotEmpty() || fileGrid.Unsure();
        message.Show(FileText(), warn);
    }
    timeline.repaint();
}

void StationComponent::WatchFile()
{
    auto& player = station.Player();
    if (!player.HasFile())
        return;
    // Empty when there is nothing new to report, which leaves the message as it is. The watch
    // takes its time in seconds, so the millisecond counter is divided.
    const auto state = watch.Changed(juce::Time::getMillisecondCounterHiRes() / 1000.0);
    if (!state)
        return;
    const auto file = player.GetFile();
    const auto name = file.getFileName();
    switch (*state)
    {
    case FileWatch::State::same:
        message.Say(FileText());
        break;
    case FileWatch::State::gone:
        ShowProblem(name + " is gone (deleted or moved): playing it as it was opened.");
        break;
    case FileWatch::State::changing:
        message.Say(name + " is being written: it is read again once it rests.");
        break;
    case FileWatch::State::settled:
    {
        // Reload fills this in to tell whether the play position and the loop could be kept; the
        // message below is put together from it.
        FilePlayer::Kept kept;
        // Read before the reload and set again after ShowOpenFile, which hands the file to the
        // timeline anew; the user's zoom and scroll position survive that way.
        const auto view = timeline.View();
        if (const auto problem = player.Reload(kept))
        {
            // What it read of the old one goes on; the new one is tried again when it changes again.
            if (const auto now = FileIdentity::Of(file))
                watch.Watch(file, *now);
            ShowProblem(name + " changed on disk and cannot be read (" + *problem + "): playing what was read.");
            break;
        }
        // Reloaded rather than Open, as the message promises that the grid is kept.
        fileGrid.Reloaded(file);
        ShowOpenFile();
        timeline.SetView(view);
        // Comes last because ShowOpenFile puts up its own line about the file, which would
        // otherwise replace this one.
        message.Replace(name + " changed on disk and was read again" +
                        (kept.place ? juce::String(", from the same place") : juce::String(", from its start")) +
                        (kept.loop ? ", with the loop" : ", without the loop (past its end)") + " and the grid.");
        break;
    }
    }
}

void StationComponent::ShowGridMenu()
{
    using StationActions::Action;
    juce::PopupMenu menu;
    const bool canMove = fileGrid.CanMove();
    // Ids past the actions' own: the two kinds of grid.
    const int steady = 1000, moving = 1001;
    menu.addItem(steady, "Steady: one tempo", canMove, !fileGrid.IsMoving());
    menu.addItem(moving, "Moving: a map through the beats found", canMove, fileGrid.IsMoving());
    menu.addSeparator();
    // Shifted by one because a menu closed without a choice reports 0, which would otherwise be
    // the first action, play. Halve has value 13, gets id 14 and is turned back into 13 below. The
    // 22 actions end at id 22, well short of the two ids above.
    const auto item = [](Action action) { return (int) action + 1; };
    for (const auto& entry : StationActions::All())
    {
        // Rows without a menu text are not grid corrections, or, like steadyOrMoving, are covered
        // by the two ticked items above. Tapping and the next reading get their own items further
        // down.
        if (entry.menu == nullptr || entry.action == Action::tap || entry.action == Action::nextReading)
            continue;
        menu.addItem(item(entry.action), juce::String(entry.menu) + " (" + entry.key + ")");
    }
    // Offered only while the grid has another reading, and names it, so the user sees what would
    // be taken.
    if (const auto next = fileGrid.NextReadingName())
        menu.addItem(item(Action::nextReading), juce::String(StationActions::Of(Action::nextReading).menu) + ": " +
                                                    *next + " (" + StationActions::Of(Action::nextReading).key + ")");
    menu.addSeparator();
    // Tapping needs the key, on the beat: the menu only says so.
    menu.addItem(item(Action::tap), StationActions::Of(Action::tap).menu, false, false);
    // Returns at once; the choice arrives later in the callback. The two kinds of grid are tested
    // first, because their ids are not actions and must not reach the cast.
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&gridButton),
                       [this](int chosen)
                       {
                           if (chosen == steady || chosen == moving)
                           {
                               fileGrid.SetMoving(chosen == moving);
                               ShowGrid();
                           }
                           else if (chosen > 0)
                               Do((Action) (chosen - 1));
                       });
}

// The one place where keys and menu choices take effect. Cases that return leave the grid as it
// was; those that break fall through to ShowGrid, so a new grid correction should break and other
// new actions should return.
void StationComponent::Do(StationActions::Action action)
{
    using StationActions::Action;
    auto& player = station.Player();
    const auto position = player.GetPositionSeconds();
    switch (action)
    {
    case Action::play:
        TogglePlay();
        return;
    case Action::start:
    case Action::end:
        player.Seek(action == Action::start ? 0.0 : player.GetLengthSeconds());
        timeline.Follow();
        return;
    case Action::barBack:
    case Action::barOn:
        // The clock answers with a position and MoveBy wants a distance: from 5 s to a bar on at 7
        // s, it is given 2. Going through MoveBy adds the limits of the file and the scrolling.
        MoveBy(player.Clock().MoveByBars(position, action == Action::barBack ? -1.0 : 1.0) - position);
        return;
    case Action::loopBack:
    case Action::loopOn:
        MoveLoop(action == Action::loopBack ? -1 : 1);
        return;
    case Action::zoomIn:
    case Action::zoomOut:
        // A factor of 2 zooms in and 0.5 out, so one press of each cancels the other unless the
        // view meets a limit.
        timeline.ZoomAround(position, action == Action::zoomOut ? 0.5 : 2.0);
        timeline.Follow();
        return;
    case Action::wholeFile:
        timeline.ShowWholeFile();
        return;
    case Action::plain:
        // Turns round what was last asked for, not what is heard, so a second press while a switch
        // is still waiting takes it back.
        SetPlain(!abButton.getToggleState());
        return;
    case Action::spectrogram:
        ShowSpectrogram(!spectrogram.isVisible());
        return;
    // The grid's corrections: the strip shows the grid after each.
    case Action::tap:
        // The time is taken here, as the key is handled, because the tempo is worked out from when
        // the taps come. It is passed in seconds.
        fileGrid.Tap(juce::Time::getMillisecondCounterHiRes() / 1000.0);
        break;
    case Action::halve:
        fileGrid.Halve();
        break;
    case Action::doubleTempo:
        fileGrid.Double();
        break;
    case Action::gridEarlier:
    case Action::gridLater:
        // In seconds: 10 ms either way, negative for earlier.
        fileGrid.Nudge(action == Action::gridEarlier ? -0.010 : 0.010);
        break;
    case Action::barsEarlier:
    case Action::barsLater:
        fileGrid.NudgeBeats(action == Action::barsEarlier ? -1 : 1);
        break;
    case Action::barOne:
        fileGrid.BarOneAt(position);
        break;
    case Action::steadyOrMoving:
        fileGrid.SetMoving(!fileGrid.IsMoving());
        break;
    case Action::nextReading:
        fileGrid.NextReading();
        break;
    }
    ShowGrid();
}

void StationComponent::SetTempo(double quarterNotesPerMinute)
{
    fileGrid.SetTempo(quarterNotesPerMinute);
    ShowGrid();
}

void StationComponent::SetTimeSignature(MusicalTime::TimeSignature value)
{
    // The file's grid takes it (and keeps it for the file), and hands it to the play clock.
    fileGrid.SetSignature(value);
    // Shows what the grid now holds rather than the value passed in. ShowGrid skips this field
    // while an editor is open in it; this line writes it regardless.
    signature.setText(MusicalTime::FormatTimeSignature(fileGrid.Signature()), juce::dontSendNotification);
    ShowGrid();
}

// Loops whole bars, both ends included, and starts from the first: bars 5 to 8 run from the start
// of bar 5 to the start of bar 9. A start before the file is held to 0 and an end after it to the
// file's length.
void StationComponent::LoopBars(int first, int last)
{
    auto& player = station.Player();
    const auto& clock = player.Clock();
    const double start = juce::jmax(0.0, clock.BarStart(first));
    // Widened before adding one, so that the largest int does not overflow.
    player.SetLoopRange(start, juce::jmin(clock.BarStart((juce::int64) last + 1), player.GetLengthSeconds()));
    player.SetLooping(true);
    player.Seek(start);
    loopButton.setToggleState(true, juce::dontSendNotification);
}

void StationComponent::TogglePlay()
{
    auto& player = station.Player();
    if (player.IsPlaying())
        player.Pause();
    else
    {
        player.Play();
        timeline.Follow();
    }
    // Asked of the player again rather than assumed, so the button still says "Play" if playing
    // did not start.
    playButton.setButtonText(player.IsPlaying() ? "Pause" : "Play");
}

void StationComponent::ChooseFile()
{
    // Kept in a member because the dialog runs on after this method returns and needs its chooser
    // alive until then. It opens at the current file.
    chooser = std::make_unique<juce::FileChooser>("Open an audio file", station.Player().GetFile(),
                                                  AudioFileOpening::patterns);
    chooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                         [this](const juce::FileChooser& c)
                         {
                             // An empty result means the dialog was cancelled, and the open file
                             // stays.
                             if (c.getResult() != juce::File())
                                 OpenFile(c.getResult());
                         });
}

// Brings the strip in line with the station's source and muting. The mute button is shown or
// hidden before resized, which makes room for it only while it is visible.
void StationComponent::ShowSource()
{
    const bool input = station.GetSource() == ListeningStation::Source::input;
    letInputThrough.setVisible(input);
    letInputThrough.setToggleState(!station.IsInputMuted(), juce::dontSendNotification);
    if (input && station.IsInputMuted())
        message.Say("Input muted against feedback: use headphones.");
    else if (input)
        message.Say("Live input, on the player's tempo.");
    else
        message.Say(FileText());
    resized();
}

void StationComponent::ShowRate()
{
    const auto& player = station.Player();
    const double device = player.GetDeviceSampleRate();
    // A file of 44100 Hz on a device at 48000 Hz shows both rates, 44.1 and 48.0. In the other
    // case, also without a file, only the device's rate is shown. The separator is not plain
    // ASCII, which is why it has to go through fromUTF8.
    if (player.HasFile() && player.IsResampled())
    {
        rateText.setText(Kilohertz(player.GetFileSampleRate()) + juce::String::fromUTF8(" \xe2\x86\x92 ") +
                             Kilohertz(device) + " kHz",
                         juce::dontSendNotification);
        rateText.setTooltip("The file is resampled to the device's rate (soxr, very high quality)");
    }
    else
    {
        rateText.setText(Kilohertz(device) + " kHz", juce::dontSendNotification);
        rateText.setTooltip(player.HasFile() ? "The file plays at its own rate" : "The device's rate");
    }
}

// Runs on the message thread, like the other callbacks here, so it may touch the controls
// directly. It picks up what the player and the grid have to report and redraws what moves with
// the play head.
void StationComponent::timerCallback()
{
    auto& player = station.Player();
    player.CollectGarbage();
    player.Clock().CollectGarbage();
    // The file on disk, a few times a second.
    if (++ticks % 8 == 0)
        WatchFile();
    if (fileGrid.Poll())
        ShowGrid();
    if (const auto notice = fileGrid.TakeNotice(); notice.isNotEmpty())
        ShowNotice(notice);
    if (const auto problem = player.TakeProblem(); problem.isNotEmpty())
        ShowProblem(problem);
    const bool live = station.GetSource() == ListeningStation::Source::input;
    const double seconds = live ? player.Clock().GetLiveSeconds() : player.GetPositionSeconds();
    // The end of the file is the end of its last beat, not the start of a bar after it.
    const double length = player.GetLengthSeconds();
    // At the end, the position is counted one sample back. With bars of 2 s in 4/4, an 8 s file
    // would stop on bar 5 beat 1; counted this way it stops on bar 4 beat 4. The jmax guards the
    // division against a rate of 0. The clock text still shows the full 8 s.
    const double counted = !live && length > 0.0 && seconds >= length
                               ? length - 1.0 / juce::jmax(1.0, player.GetFileSampleRate())
                               : seconds;
    const auto [barNumber, beat] = player.Clock().BarAndBeat(counted);
    timeText.setText(NumberText::Clock(seconds) + "   bar " + juce::String(barNumber) + " beat " + juce::String(beat),
                     juce::dontSendNotification);
    timeline.SetShowingPlayHead(!live);
    timeline.FollowPlayHead();
    // What is heard, and a switch that waits for the effect's next block start.
    const bool plainHeard = station.IsPlain();
    // The name is what is heard now; dots after it mean that the other one is waiting to take
    // over.
    abButton.setButtonText(station.IsSwitchPending() ? juce::String(plainHeard ? "Plain" : "Effect") + "..."
                                                     : juce::String(plainHeard ? "Plain" : "Effect"));
    ShowSlowedStart();
    // Read from the player on each tick, because playing and looping can change without a click on
    // these buttons. Zooming to the loop makes sense only with a loop, so its button follows.
    playButton.setButtonText(player.IsPlaying() ? "Pause" : "Play");
    loopButton.setToggleState(player.IsLooping(), juce::dontSendNotification);
    zoomButton.setEnabled(player.IsLooping());
    ShowRate();
    timeline.repaint();
    meters.Refresh();
}

void StationComponent::paint(juce::Graphics& g) { g.fillAll(StationColours::background); }

// Also called directly by ShowSpectrogram and ShowSource when only visibility has changed. The
// editor's size goes into the layout as given and only its position is set here. Parts that are
// hidden keep their old bounds until they are shown.
void StationComponent::resized()
{
    const auto editorSize =
        editor != nullptr ? juce::Point<int>(editor->getWidth(), editor->getHeight()) : juce::Point<int>();
    const auto l =
        StationLayout::For(getLocalBounds(), editorSize, spectrogram.isVisible(), letInputThrough.isVisible());
    const std::pair<juce::Component*, juce::Rectangle<int>> parts[] = {{&openButton, l.open},
                                                                       {&playButton, l.play},
                                                                       {&loopButton, l.loop},
                                                                       {&zoomButton, l.zoom},
                                                                       {&source, l.source},
                                                                       {&abButton, l.ab},
                                                                       {&settingsButton, l.settings},
                                                                       {&spectrumButton, l.spectrumButton},
                                                                       {&tempoCaption, l.tempoCaption},
                                                                       {&tempo, l.tempo},
                                                                       {&gridButton, l.grid},
                                                                       {&signatureCaption, l.signatureCaption},
                                                                       {&signature, l.signature},
                                                                       {&rateText, l.rate},
                                                                       {&timeText, l.time},
                                                                       {&meters, l.meters},
                                                                       {&message, l.message},
                                                                       {&timeline, l.timeline}};
    for (const auto& [part, bounds] : parts)
        part->setBounds(bounds);
    if (letInputThrough.isVisible())
        letInputThrough.setBounds(l.letInputThrough);
    if (spectrogram.isVisible())
        spectrogram.setBounds(l.spectrogram);
    if (editor != nullptr)
        editor->setTopLeftPosition(l.editor);
}

// True tells JUCE that the key was used; for a key without an action, false lets it pass on to the
// parent component.
bool StationComponent::keyPressed(const juce::KeyPress& key)
{
    const auto action = StationActions::ForKey(key);
    if (action)
        Do(*action);
    return action.has_value();
}

// Only a single file is accepted, since the player holds one at a time; dragging several shows no
// drop target.
bool StationComponent::isInterestedInFileDrag(const juce::StringArray& files) { return files.size() == 1; }

void StationComponent::filesDropped(const juce::StringArray& files, int, int)
{
    if (!files.isEmpty())
        OpenFile(juce::File(files[0]));
}
