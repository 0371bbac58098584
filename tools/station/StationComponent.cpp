#include "StationComponent.h"

#include "PluginProcessor.h"
#include "dsp/TempoGrid.h"

namespace
{
const juce::Colour background(0xFF2B2B2B), track(0xFF1A1A1A), textColour(0xFFB0B0B0), warningColour(0xFFE0A050);

juce::String Clock(double seconds)
{
    const int tenths = (int) std::floor(seconds * 10.0 + 1e-9);
    return juce::String(tenths / 600) + ":" + juce::String((tenths / 10) % 60).paddedLeft('0', 2) + "." +
           juce::String(tenths % 10);
}

juce::String Kilohertz(double rate)
{
    return juce::String(rate / 1000.0, 1).trimCharactersAtEnd("0").trimCharactersAtEnd(".");
}
} // namespace

StationComponent::StationComponent(ListeningStation& s, LumivexAudioProcessor& p, std::function<void()> settings)
    : station(s)
    , processor(p)
    , editor(p.createEditorIfNeeded())
    , showSettings(std::move(settings))
    , timeline(s.Player(), [&p] { return TempoGrid::QuarterNotesPerBlock(p.blockSizeParameter->GetMode()); })
    , meters(s.InputMeter(), s.OutputMeter())
{
    playButton.setComponentID("play");
    loopButton.setComponentID("loop");
    openButton.setComponentID("open");
    zoomButton.setComponentID("zoom");
    for (auto* button : {&loopButton, &zoomButton})
    {
        button->setClickingTogglesState(true);
        // Lit in the loop's own colour while on.
        button->setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xFF2F6FA8));
    }
    for (auto* button : {&openButton, &playButton, &loopButton, &zoomButton, &settingsButton})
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
    settingsButton.onClick = [this]
    {
        if (showSettings)
            showSettings();
    };

    source.setComponentID("source");
    source.addItem("File", 1);
    source.addItem("Input", 2);
    source.setSelectedId(1, juce::dontSendNotification);
    source.setWantsKeyboardFocus(false);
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
        label->setColour(juce::Label::outlineColourId, track);
        label->setJustificationType(juce::Justification::centred);
        addAndMakeVisible(label);
    }
    tempo.setComponentID("tempo");
    signature.setComponentID("signature");
    // A value outside the rules puts the field back to what the player has.
    tempo.onTextChange = [this]
    {
        if (const auto bpm = MusicalTime::ParseTempo(tempo.getText()))
            SetTempo(*bpm);
        else
            SetTempo(station.Player().GetTempo());
    };
    signature.onTextChange = [this]
    {
        if (const auto parsed = MusicalTime::ParseTimeSignature(signature.getText()))
            SetTimeSignature(*parsed);
        else
            SetTimeSignature(station.Player().GetTimeSignature());
    };
    tempo.setTooltip("Tempo of the file's grid: " + MusicalTime::TempoRule());
    signature.setTooltip("Time signature of the file's grid: " + MusicalTime::TimeSignatureRule());
    for (auto* label : {&tempoCaption, &signatureCaption, &timeText, &rateText, &message})
    {
        label->setColour(juce::Label::textColourId, textColour);
        addAndMakeVisible(label);
    }
    timeText.setComponentID("time");
    rateText.setComponentID("rate");
    rateText.setJustificationType(juce::Justification::centredRight);
    message.setComponentID("message");
    message.setMinimumHorizontalScale(0.8f);
    letInputThrough.onClick = [this]
    {
        station.SetInputMuted(!letInputThrough.getToggleState());
        ShowSource();
    };
    letInputThrough.setWantsKeyboardFocus(false);
    addChildComponent(letInputThrough);
    timeline.setTooltip(KeyHelp());
    addAndMakeVisible(timeline);
    addAndMakeVisible(meters);
    if (editor != nullptr)
        addAndMakeVisible(*editor);

    SetTempo(station.Player().GetTempo());
    SetTimeSignature(station.Player().GetTimeSignature());
    fileMessage = "Open a file, or choose Input for live audio.";
    message.setText(fileMessage, juce::dontSendNotification);
    if (station.Player().HasFile())
        ShowOpenFile();
    setWantsKeyboardFocus(true);
    setSize(juce::jmax(480, editor != nullptr ? editor->getWidth() : 0),
            stripHeight + (editor != nullptr ? editor->getHeight() : 0));
    startTimerHz(30);
}

StationComponent::~StationComponent()
{
    stopTimer();
    // As a plug-in wrapper does: the processor lets go of its editor before it is deleted.
    if (editor != nullptr)
        processor.editorBeingDeleted(editor.get());
    editor.reset();
}

juce::String StationComponent::KeyHelp()
{
    return "Space: play / pause.  Home, End: the file's start, end.  Left, Right: a bar back, on.  "
           "Page Up, Page Down: the loop a length back, on.  Click: play from there.  "
           "Drag: loop on the block grid (Alt: any range).";
}

void StationComponent::ShowProblem(const juce::String& text)
{
    message.setColour(juce::Label::textColourId, warningColour);
    message.setText(text, juce::dontSendNotification);
}

void StationComponent::ShowDeviceState(bool lost, const juce::String& text)
{
    ShowProblem(text);
    if (!lost)
        message.setColour(juce::Label::textColourId, textColour);
    playButton.setButtonText(station.Player().IsPlaying() ? "Pause" : "Play");
}

void StationComponent::MoveBy(double seconds)
{
    auto& player = station.Player();
    player.Seek(juce::jlimit(0.0, player.GetLengthSeconds(), player.GetPositionSeconds() + seconds));
}

void StationComponent::MoveLoop(int loops)
{
    auto& player = station.Player();
    if (!player.IsLooping())
        return MoveBy(4.0 * loops * player.BarSeconds());
    const double start = player.GetLoopStart(), length = player.GetLoopEnd() - start;
    const double moved = juce::jlimit(0.0, juce::jmax(0.0, player.GetLengthSeconds() - length), start + loops * length);
    player.SetLoopRange(moved, moved + length);
}

bool StationComponent::OpenFile(const juce::File& file)
{
    auto& player = station.Player();
    if (auto problem = player.Open(file))
    {
        // What was playing goes on playing.
        ShowProblem(*problem);
        return false;
    }
    source.setSelectedId(1);
    ShowOpenFile();
    if (onFileOpened)
        onFileOpened(player.GetFileSampleRate());
    return true;
}

void StationComponent::ShowOpenFile()
{
    const auto& player = station.Player();
    const auto file = player.GetFile();
    timeline.ShowFile(file);
    const auto warning = player.GetWarning();
    fileMessage = warning.isNotEmpty() ? warning
                                       : file.getFileName() + ": " + Clock(player.GetLengthSeconds()) + ", " +
                                             Kilohertz(player.GetFileSampleRate()) + " kHz";
    message.setColour(juce::Label::textColourId, warning.isNotEmpty() ? warningColour : textColour);
    message.setText(fileMessage, juce::dontSendNotification);
    ShowRate();
    timeline.repaint();
}

void StationComponent::SetTempo(double quarterNotesPerMinute)
{
    station.SetTempo(quarterNotesPerMinute);
    tempo.setText(MusicalTime::FormatTempo(station.Player().GetTempo()), juce::dontSendNotification);
    timeline.repaint();
}

void StationComponent::SetTimeSignature(MusicalTime::TimeSignature value)
{
    station.Player().SetTimeSignature(value);
    signature.setText(MusicalTime::FormatTimeSignature(station.Player().GetTimeSignature()),
                      juce::dontSendNotification);
    timeline.repaint();
}

void StationComponent::LoopBars(int first, int last)
{
    auto& player = station.Player();
    const double barSeconds = player.BarSeconds();
    player.SetLoopRange((first - 1) * barSeconds, juce::jmin(last * barSeconds, player.GetLengthSeconds()));
    player.SetLooping(true);
    player.Seek((first - 1) * barSeconds);
    loopButton.setToggleState(true, juce::dontSendNotification);
}

void StationComponent::TogglePlay()
{
    auto& player = station.Player();
    if (player.IsPlaying())
        player.Pause();
    else
        player.Play();
    playButton.setButtonText(player.IsPlaying() ? "Pause" : "Play");
}

void StationComponent::ChooseFile()
{
    chooser = std::make_unique<juce::FileChooser>("Open an audio file", station.Player().GetFile(),
                                                  "*.wav;*.flac;*.aif;*.aiff;*.mp3");
    chooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                         [this](const juce::FileChooser& c)
                         {
                             if (c.getResult() != juce::File())
                                 OpenFile(c.getResult());
                         });
}

void StationComponent::ShowSource()
{
    const bool input = station.GetSource() == ListeningStation::Source::input;
    letInputThrough.setVisible(input);
    letInputThrough.setToggleState(!station.IsInputMuted(), juce::dontSendNotification);
    message.setColour(juce::Label::textColourId, textColour);
    if (input && station.IsInputMuted())
        message.setText("Input muted against feedback: use headphones.", juce::dontSendNotification);
    else if (input)
        message.setText("Live input, on the player's tempo.", juce::dontSendNotification);
    else
        message.setText(fileMessage, juce::dontSendNotification);
    resized();
}

void StationComponent::ShowRate()
{
    const auto& player = station.Player();
    const double device = player.GetDeviceSampleRate();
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

void StationComponent::timerCallback()
{
    auto& player = station.Player();
    player.CollectGarbage();
    if (const auto problem = player.TakeProblem(); problem.isNotEmpty())
        ShowProblem(problem);
    const double seconds = player.GetPositionSeconds();
    const auto [barNumber, beat] = player.BarAndBeat(seconds);
    timeText.setText(Clock(seconds) + "   bar " + juce::String(barNumber) + " beat " + juce::String(beat),
                     juce::dontSendNotification);
    playButton.setButtonText(player.IsPlaying() ? "Pause" : "Play");
    loopButton.setToggleState(player.IsLooping(), juce::dontSendNotification);
    zoomButton.setEnabled(player.IsLooping());
    ShowRate();
    timeline.repaint();
    meters.Refresh();
}

void StationComponent::paint(juce::Graphics& g) { g.fillAll(background); }

void StationComponent::resized()
{
    auto area = getLocalBounds().removeFromTop(stripHeight).reduced(8, 6);
    auto row = area.removeFromTop(24);
    for (auto* button : {&openButton, &playButton, &loopButton, &zoomButton})
        button->setBounds(row.removeFromLeft(64).reduced(2, 0));
    source.setBounds(row.removeFromLeft(80).reduced(2, 0));
    settingsButton.setBounds(row.removeFromRight(70).reduced(2, 0));

    area.removeFromTop(4);
    row = area.removeFromTop(22);
    tempoCaption.setBounds(row.removeFromLeft(46));
    tempo.setBounds(row.removeFromLeft(56));
    signatureCaption.setBounds(row.removeFromLeft(40));
    signature.setBounds(row.removeFromLeft(44));
    rateText.setBounds(row.removeFromRight(100));
    timeText.setBounds(row.reduced(6, 0));

    area.removeFromTop(4);
    timeline.setBounds(area.removeFromTop(68));
    area.removeFromTop(4);
    meters.setBounds(area.removeFromTop(30));
    row = area.removeFromTop(20);
    if (letInputThrough.isVisible())
        letInputThrough.setBounds(row.removeFromRight(130));
    message.setBounds(row);

    if (editor != nullptr)
        editor->setTopLeftPosition((getWidth() - editor->getWidth()) / 2, stripHeight);
}

bool StationComponent::keyPressed(const juce::KeyPress& key)
{
    auto& player = station.Player();
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::spaceKey)
        TogglePlay();
    else if (code == juce::KeyPress::homeKey)
        player.Seek(0.0);
    else if (code == juce::KeyPress::endKey)
        player.Seek(player.GetLengthSeconds());
    else if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
        MoveBy((code == juce::KeyPress::leftKey ? -1.0 : 1.0) * player.BarSeconds());
    else if (code == juce::KeyPress::pageUpKey || code == juce::KeyPress::pageDownKey)
        MoveLoop(code == juce::KeyPress::pageUpKey ? -1 : 1);
    else
        return false;
    return true;
}

bool StationComponent::isInterestedInFileDrag(const juce::StringArray& files) { return files.size() == 1; }

void StationComponent::filesDropped(const juce::StringArray& files, int, int)
{
    if (!files.isEmpty())
        OpenFile(juce::File(files[0]));
}
