/*
 * Draws and runs the strip of controls above the plug-in's editor: transport, source, tempo,
 * timeline and meters. Clicks, key presses and dropped files end in calls on the station's player;
 * nothing is pushed back from the audio thread, and a 30 Hz timer reads position, play state and
 * levels instead. Tempo and time signature pass through setters that show what the player kept,
 * not what was typed.
 */
#include "StationComponent.h"

#include "PluginProcessor.h"
#include "dsp/TempoGrid.h"

namespace
{
const juce::Colour background(0xFF2B2B2B), track(0xFF1A1A1A), loopColour(0x553A8FD8), playColour(0xFFF0F0F0),
    gridColour(0x30FFFFFF), textColour(0xFFB0B0B0);

float XAtHelper(double seconds, double length, int width)
{
    return length > 0.0 ? (float) (seconds / length * width) : 0.0f;
}

// 83.46 s becomes 834 tenths and reads 1:23.4. The small addition keeps a time a rounding error
// short of a tenth from showing the tenth before.
juce::String Clock(double seconds)
{
    const int tenths = (int) std::floor(seconds * 10.0 + 1e-9);
    return juce::String(tenths / 600) + ":" + juce::String((tenths / 10) % 60).paddedLeft('0', 2) + "." +
           juce::String(tenths % 10);
}
} // namespace

// ---- Position bar -------------------------------------------------------------

PositionBar::PositionBar(FilePlayer& p, std::function<double()> quarterNotes)
    : player(p), blockQuarterNotes(std::move(quarterNotes))
{
    setComponentID("position");
}

double PositionBar::SecondsAt(float x) const
{
    // Clamped, since a drag can leave the component at either side; jmax guards the division while
    // the width is still 0.
    return juce::jlimit(0.0, player.GetLengthSeconds(),
                        (double) x / juce::jmax(1, getWidth()) * player.GetLengthSeconds());
}

float PositionBar::XAt(double seconds) const { return XAtHelper(seconds, player.GetLengthSeconds(), getWidth()); }

double PositionBar::SnapToGrid(double seconds) const
{
    // Blocks are counted from the file's start. With blocks of 2 quarter notes at 120 a minute,
    // one lasts 1 s and 3.4 s snaps to 3 s; a line past the end is pulled back to the file's
    // length.
    const double blockSeconds = blockQuarterNotes() * 60.0 / player.GetTempo();
    if (!(blockSeconds > 0.0))
        return seconds;
    return juce::jlimit(0.0, player.GetLengthSeconds(), std::round(seconds / blockSeconds) * blockSeconds);
}

void PositionBar::paint(juce::Graphics& g)
{
    g.fillAll(track);
    if (!player.HasFile())
    {
        g.setColour(textColour);
        g.setFont(12.0f);
        g.drawText("Open a file, or drop one here", getLocalBounds(), juce::Justification::centred);
        return;
    }
    // The block grid, when its lines are not too dense to read.
    const double blockSeconds = blockQuarterNotes() * 60.0 / player.GetTempo();
    // Lines must be more than 3 pixels apart: 600 pixels show a grid of fewer than 200 blocks.
    if (blockSeconds > 0.0 && player.GetLengthSeconds() / blockSeconds < getWidth() / 3.0)
    {
        g.setColour(gridColour);
        for (double t = 0.0; t < player.GetLengthSeconds(); t += blockSeconds)
            g.drawVerticalLine((int) XAt(t), 0.0f, (float) getHeight());
    }
    // dragFrom is 0 or more while the mouse is held, so a range being drawn shows before looping
    // is turned on in mouseUp().
    if (player.IsLooping() || dragFrom >= 0.0)
    {
        g.setColour(loopColour);
        const float from = XAt(player.GetLoopStart()), to = XAt(player.GetLoopEnd());
        g.fillRect(from, 0.0f, juce::jmax(1.0f, to - from), (float) getHeight());
    }
    g.setColour(playColour);
    g.fillRect(XAt(player.GetPositionSeconds()) - 1.0f, 0.0f, 2.0f, (float) getHeight());
}

void PositionBar::mouseDown(const juce::MouseEvent& event)
{
    // Clamped to 0 or more, so that the -1 set in mouseUp() can stand for no press. Whether this
    // is a click or a drag is settled later.
    dragFrom = SecondsAt((float) event.x);
    dragged = false;
}

void PositionBar::mouseDrag(const juce::MouseEvent& event)
{
    // Movement under 4 pixels still counts as a click, so an unsteady hand seeks instead of making
    // a tiny loop.
    if (!player.HasFile() || event.getDistanceFromDragStart() < 4)
        return;
    dragged = true;
    // On the block grid unless Alt is held, so that the loop's ends match the blocks.
    const bool free = event.mods.isAltDown();
    double a = dragFrom, b = SecondsAt((float) event.x);
    if (!free)
        a = SnapToGrid(a), b = SnapToGrid(b);
    // Dragging left gives the ends in reverse: from 5.2 back to 3.4 on a 1 s grid gives 5 and 3,
    // passed on as 3 to 5.
    if (b < a)
        std::swap(a, b);
    player.SetLoopRange(a, b);
    repaint();
}

void PositionBar::mouseUp(const juce::MouseEvent& event)
{
    // The range was already set while dragging; releasing turns looping on. A click seeks, and
    // does so on release.
    if (player.HasFile())
    {
        if (dragged)
            player.SetLooping(true);
        else
            player.Seek(SecondsAt((float) event.x));
    }
    dragFrom = -1.0;
    repaint();
}

// ---- Meters -----------------------------------------------------------------------

MeterView::MeterView(LevelMeter& in, LevelMeter& out) : inputMeter(in), outputMeter(out) { setComponentID("meters"); }

// Take() clears the meters, so this must stay their one reader; a second would take levels away
// from this view.
void MeterView::Refresh()
{
    // A short hold: each reading falls by at most 1.5 dB a tick, so peaks stay readable.
    const auto follow = [](LevelMeter::Reading& shown, LevelMeter::Reading now)
    {
        // At 30 ticks a second this lets a bar fall by about 45 dB a second; a louder reading
        // shows at once.
        constexpr float fall = 0.84f;
        shown.peak = juce::jmax(now.peak, shown.peak * fall);
        shown.rms = juce::jmax(now.rms, shown.rms * fall);
    };
    follow(input, inputMeter.Take());
    follow(output, outputMeter.Take());
    repaint();
}

void MeterView::paint(juce::Graphics& g)
{
    const auto row = [&](int y, const char* name, LevelMeter::Reading reading)
    {
        const int barX = 30, barW = getWidth() - barX - 150, h = 10;
        g.setColour(textColour);
        g.setFont(12.0f);
        g.drawText(name, 0, y, barX, h + 4, juce::Justification::centredLeft);
        g.setColour(track);
        g.fillRect(barX, y + 2, barW, h);
        // Maps -60 to 0 dBFS onto the bar: a level of 0.1 is -20 dB and fills two thirds. Silence,
        // at -120, clamps to empty and anything over full scale to full.
        const auto width = [barW](float level)
        { return (float) barW * juce::jlimit(0.0f, 1.0f, (LevelMeter::Decibels(level) + 60.0f) / 60.0f); };
        g.setColour(juce::Colour(0xFF3A8F5A));
        g.fillRect((float) barX, (float) y + 2, width(reading.rms), (float) h);
        g.setColour(juce::Colour(0xFFE0C050));
        g.fillRect((float) barX + width(reading.peak) - 2.0f, (float) y + 2, 2.0f, (float) h);
        g.setColour(textColour);
        g.drawText(juce::String(LevelMeter::Decibels(reading.peak), 1) + " pk " +
                       juce::String(LevelMeter::Decibels(reading.rms), 1) + " rms dBFS",
                   barX + barW + 6, y, 150, h + 4, juce::Justification::centredLeft);
    };
    row(0, "In", input);
    row(16, "Out", output);
}

// ---- Station ------------------------------------------------------------------------

StationComponent::StationComponent(ListeningStation& s, LumivexAudioProcessor& p, std::function<void()> settings)
    : station(s)
    , processor(p)
    , editor(p.createEditorIfNeeded())
    , showSettings(std::move(settings))
    , bar(s.Player(), [&p] { return TempoGrid::QuarterNotesPerBlock(p.blockSizeParameter->GetMode()); })
    , meters(s.InputMeter(), s.OutputMeter())
{
    playButton.setComponentID("play");
    loopButton.setComponentID("loop");
    openButton.setComponentID("open");
    // The button flips itself before onClick runs, so the handler reads the new state.
    loopButton.setClickingTogglesState(true);
    for (auto* button : {&openButton, &playButton, &loopButton, &settingsButton})
        addAndMakeVisible(button);
    openButton.onClick = [this] { ChooseFile(); };
    playButton.onClick = [this] { TogglePlay(); };
    loopButton.onClick = [this] { station.Player().SetLooping(loopButton.getToggleState()); };
    settingsButton.onClick = [this]
    {
        if (showSettings)
            showSettings();
    };

    source.addItem("File", 1);
    source.addItem("Input", 2);
    source.setSelectedId(1, juce::dontSendNotification);
    source.onChange = [this]
    {
        station.SetSource(source.getSelectedId() == 2 ? ListeningStation::Source::input
                                                      : ListeningStation::Source::file);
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
    // Text that is not a number arrives as 0; SetTempo() then writes the player's value back into
    // the box.
    tempo.onTextChange = [this] { SetTempo(tempo.getText().getDoubleValue()); };
    signature.onTextChange = [this]
    {
        const auto text = signature.getText();
        SetTimeSignature(text.upToFirstOccurrenceOf("/", false, false).getIntValue(),
                         text.fromFirstOccurrenceOf("/", false, false).getIntValue());
    };
    for (auto* label : {&tempoCaption, &signatureCaption, &timeText, &message})
    {
        label->setColour(juce::Label::textColourId, textColour);
        addAndMakeVisible(label);
    }
    timeText.setComponentID("time");
    message.setComponentID("message");
    // Ticked means heard, the opposite of the station's muted flag.
    letInputThrough.onClick = [this] { station.SetInputMuted(!letInputThrough.getToggleState()); };
    addChildComponent(letInputThrough);
    addAndMakeVisible(bar);
    addAndMakeVisible(meters);
    if (editor != nullptr)
        addAndMakeVisible(*editor);

    SetTempo(station.Player().GetTempo());
    SetTimeSignature(station.Player().GetNumerator(), station.Player().GetDenominator());
    message.setText("Open a file, or choose Input for live audio.", juce::dontSendNotification);
    setWantsKeyboardFocus(true);
    // The editor sets the size, with 480 as the least width for the strip; without an editor just
    // the strip is left.
    setSize(juce::jmax(480, editor != nullptr ? editor->getWidth() : 0),
            stripHeight + (editor != nullptr ? editor->getHeight() : 0));
    startTimerHz(30);
}

StationComponent::~StationComponent()
{
    // Stopped first, so that no tick finds the component half taken down.
    stopTimer();
    // As a plug-in wrapper does: the processor lets go of its editor before it is deleted.
    if (editor != nullptr)
        processor.editorBeingDeleted(editor.get());
    editor.reset();
}

bool StationComponent::OpenFile(const juce::File& file)
{
    if (auto problem = station.Player().Open(file))
    {
        // What was playing goes on playing.
        message.setText(*problem, juce::dontSendNotification);
        return false;
    }
    // Notifies, unlike the calls below: if Input was chosen, onChange switches the station to the
    // file. That runs later, but ShowSource() writes no message for a file, so the text set here
    // stays.
    source.setSelectedId(1);
    loopButton.setToggleState(false, juce::dontSendNotification);
    const auto& player = station.Player();
    message.setText(file.getFileName() + ": " + Clock(player.GetLengthSeconds()) + ", " +
                        juce::String(player.GetFileSampleRate() / 1000.0, 1) + " kHz",
                    juce::dontSendNotification);
    bar.repaint();
    return true;
}

void StationComponent::SetTempo(double quarterNotesPerMinute)
{
    station.Player().SetTempo(quarterNotesPerMinute);
    // Reads back what the player kept. 120.00 loses its zeros, then the point; trimming both in
    // one go would turn it into 12.
    tempo.setText(juce::String(station.Player().GetTempo(), 2).trimCharactersAtEnd("0").trimCharactersAtEnd("."),
                  juce::dontSendNotification);
    bar.repaint();
}

void StationComponent::SetTimeSignature(int numerator, int denominator)
{
    station.Player().SetTimeSignature(numerator, denominator);
    signature.setText(juce::String(station.Player().GetNumerator()) + "/" +
                          juce::String(station.Player().GetDenominator()),
                      juce::dontSendNotification);
}

void StationComponent::LoopBars(int first, int last)
{
    auto& player = station.Player();
    // At 120 in 4/4 a bar lasts 2 s, so bars 17 to 20 loop from 32 to 40 s: the last bar is
    // included. The seek comes last because a seek is kept inside the loop while looping.
    const double barSeconds = player.BarSeconds();
    player.SetLoopRange((first - 1) * barSeconds, last * barSeconds);
    player.SetLooping(true);
    player.Seek((first - 1) * barSeconds);
    loopButton.setToggleState(true, juce::dontSendNotification);
}

void StationComponent::TogglePlay()
{
    auto& player = station.Player();
    // Pausing needs no file, starting does; the label is then read from the player, so it stays at
    // Play if nothing started.
    if (player.IsPlaying())
        player.Pause();
    else if (player.HasFile())
        player.Play();
    playButton.setButtonText(player.IsPlaying() ? "Pause" : "Play");
}

void StationComponent::ChooseFile()
{
    // Kept in a member because launchAsync() returns at once and the chooser has to live until the
    // user is done.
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
    if (input && station.IsInputMuted())
        message.setText("Audio input is muted to avoid a feedback loop: let it through only with headphones.",
                        juce::dontSendNotification);
    else if (input)
        message.setText("Live input, on the player's tempo.", juce::dontSendNotification);
    // The toggle takes 130 pixels from the message when visible, so the row is laid out anew.
    resized();
}

void StationComponent::timerCallback()
{
    const auto& player = station.Player();
    const double seconds = player.GetPositionSeconds();
    const auto [barNumber, beat] = player.BarAndBeat(seconds);
    timeText.setText(Clock(seconds) + "   bar " + juce::String(barNumber) + " beat " + juce::String(beat),
                     juce::dontSendNotification);
    playButton.setButtonText(player.IsPlaying() ? "Pause" : "Play");
    bar.repaint();
    meters.Refresh();
}

void StationComponent::paint(juce::Graphics& g) { g.fillAll(background); }

void StationComponent::resized()
{
    // The rows and gaps take 130 pixels and the margins 12, so stripHeight has to be at least 142;
    // a new row needs more.
    auto area = getLocalBounds().removeFromTop(stripHeight).reduced(8, 6);
    auto row = area.removeFromTop(24);
    for (auto* button : {&openButton, &playButton, &loopButton})
        button->setBounds(row.removeFromLeft(64).reduced(2, 0));
    source.setBounds(row.removeFromLeft(80).reduced(2, 0));
    settingsButton.setBounds(row.removeFromRight(70).reduced(2, 0));

    area.removeFromTop(4);
    row = area.removeFromTop(22);
    tempoCaption.setBounds(row.removeFromLeft(46));
    tempo.setBounds(row.removeFromLeft(56));
    signatureCaption.setBounds(row.removeFromLeft(40));
    signature.setBounds(row.removeFromLeft(44));
    timeText.setBounds(row.reduced(6, 0));

    area.removeFromTop(4);
    bar.setBounds(area.removeFromTop(22));
    area.removeFromTop(4);
    meters.setBounds(area.removeFromTop(30));
    row = area.removeFromTop(20);
    if (letInputThrough.isVisible())
        letInputThrough.setBounds(row.removeFromRight(130));
    message.setBounds(row);

    // The editor keeps the size it chose and is centred below the strip.
    if (editor != nullptr)
        editor->setTopLeftPosition((getWidth() - editor->getWidth()) / 2, stripHeight);
}

bool StationComponent::keyPressed(const juce::KeyPress& key)
{
    if (key == juce::KeyPress::spaceKey)
    {
        TogglePlay();
        return true;
    }
    return false;
}

// The player holds one file, so a drop of several is refused before it happens.
bool StationComponent::isInterestedInFileDrag(const juce::StringArray& files) { return files.size() == 1; }

void StationComponent::filesDropped(const juce::StringArray& files, int, int)
{
    if (!files.isEmpty())
        OpenFile(juce::File(files[0]));
}
