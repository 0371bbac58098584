#include "Timeline.h"

#include "AudioFileOpening.h"

namespace
{
const juce::Colour track(0xFF1A1A1A), wave(0xFF5A7A96), loopColour(0x553A8FD8), playColour(0xFFF0F0F0),
    blockColour(0x18FFFFFF), barColour(0x40FFFFFF), textColour(0xFFB0B0B0);
constexpr int numberHeight = 12;       // the row of bar numbers above the waveform
constexpr float minimumBarPixels = 28; // room for a bar number
// The waveform's resolution: samples of the file per point it keeps.
constexpr int samplesPerThumbnailPoint = 256;
} // namespace

Timeline::Timeline(FilePlayer& p, std::function<double()> quarterNotes)
    : player(p), blockQuarterNotes(std::move(quarterNotes)), thumbnail(samplesPerThumbnailPoint, formats, cache)
{
    setComponentID("timeline");
    thumbnail.addChangeListener(this);
}

Timeline::~Timeline() { thumbnail.removeChangeListener(this); }

void Timeline::ShowFile(const juce::File& file)
{
    // Read with a reader of its own, on the thumbnail's thread, as the player reads the file.
    auto opened = AudioFileOpening::Open(file);
    if (opened.reader != nullptr)
        thumbnail.setReader(opened.reader.release(), file.hashCode64());
    else
        thumbnail.clear();
    repaint();
}

void Timeline::SetZoomedToLoop(bool zoomed)
{
    zoomedToLoop = zoomed;
    repaint();
}

juce::Range<double> Timeline::View() const
{
    const double length = player.GetLengthSeconds();
    if (!IsZoomedToLoop())
        return {0.0, length};
    const double start = player.GetLoopStart(), end = player.GetLoopEnd();
    const double margin = (end - start) * 0.1;
    return {juce::jmax(0.0, start - margin), juce::jmin(length, end + margin)};
}

double Timeline::SecondsAt(float x) const
{
    const auto view = View();
    return juce::jlimit(0.0, player.GetLengthSeconds(),
                        view.getStart() + (double) x / juce::jmax(1, getWidth()) * view.getLength());
}

float Timeline::XAt(double seconds) const
{
    const auto view = View();
    return view.getLength() > 0.0 ? (float) ((seconds - view.getStart()) / view.getLength() * getWidth()) : 0.0f;
}

double Timeline::SnapToGrid(double seconds) const
{
    const double blockSeconds = blockQuarterNotes() * 60.0 / player.GetTempo();
    if (!(blockSeconds > 0.0))
        return seconds;
    return juce::jlimit(0.0, player.GetLengthSeconds(), std::round(seconds / blockSeconds) * blockSeconds);
}

int Timeline::BarStep() const
{
    const auto view = View();
    const double barPixels = player.BarSeconds() / juce::jmax(1e-9, view.getLength()) * getWidth();
    int step = 1;
    while (barPixels * step < minimumBarPixels && step < (1 << 20))
        step *= 2;
    return step;
}

void Timeline::paint(juce::Graphics& g)
{
    g.fillAll(track);
    if (!player.HasFile())
    {
        g.setColour(textColour);
        g.setFont(12.0f);
        g.drawText("Open a file, or drop one here", getLocalBounds(), juce::Justification::centred);
        return;
    }
    const auto view = View();
    const auto waveArea = getLocalBounds().withTrimmedTop(numberHeight);

    g.setColour(wave);
    thumbnail.drawChannels(g, waveArea.reduced(0, 1), view.getStart(), view.getEnd(), 1.0f);

    // The block grid, where its lines are far enough apart to read.
    const double blockSeconds = blockQuarterNotes() * 60.0 / player.GetTempo();
    if (blockSeconds > 0.0 && view.getLength() / blockSeconds < getWidth() / 4.0)
    {
        g.setColour(blockColour);
        for (double t = std::ceil(view.getStart() / blockSeconds) * blockSeconds; t < view.getEnd(); t += blockSeconds)
            g.drawVerticalLine((int) XAt(t), (float) numberHeight, (float) getHeight());
    }

    // Bars, numbered from 1 at the file's start.
    const double barSeconds = player.BarSeconds();
    const int step = BarStep();
    g.setFont(10.0f);
    for (auto bar = (juce::int64) std::ceil(view.getStart() / barSeconds / step) * step;
         (double) bar * barSeconds < view.getEnd(); bar += step)
    {
        const float x = XAt((double) bar * barSeconds);
        g.setColour(barColour);
        g.drawVerticalLine((int) x, 0.0f, (float) getHeight());
        g.setColour(textColour);
        g.drawText(juce::String(bar + 1), (int) x + 2, 0, (int) minimumBarPixels * step, numberHeight,
                   juce::Justification::centredLeft);
    }

    if (player.IsLooping() || dragged)
    {
        g.setColour(loopColour);
        const float from = XAt(dragged ? dragStart : player.GetLoopStart());
        const float to = XAt(dragged ? dragEnd : player.GetLoopEnd());
        g.fillRect(from, 0.0f, juce::jmax(1.0f, to - from), (float) getHeight());
    }
    g.setColour(playColour);
    g.fillRect(XAt(player.GetPositionSeconds()) - 1.0f, 0.0f, 2.0f, (float) getHeight());
}

void Timeline::mouseDown(const juce::MouseEvent& event)
{
    dragFrom = SecondsAt((float) event.x);
    dragged = false;
}

void Timeline::mouseDrag(const juce::MouseEvent& event)
{
    if (!player.HasFile() || event.getDistanceFromDragStart() < 4)
        return;
    dragged = true;
    // On the block grid unless Alt is held, so that the loop's ends match the blocks.
    double a = dragFrom, b = SecondsAt((float) event.x);
    if (!event.mods.isAltDown())
        a = SnapToGrid(a), b = SnapToGrid(b);
    if (b < a)
        std::swap(a, b);
    dragStart = a;
    dragEnd = b;
    repaint();
}

void Timeline::mouseUp(const juce::MouseEvent& event)
{
    if (player.HasFile())
    {
        if (dragged)
        {
            player.SetLoopRange(dragStart, dragEnd);
            player.SetLooping(true);
        }
        else
            player.Seek(SecondsAt((float) event.x));
    }
    dragFrom = -1.0;
    dragged = false;
    repaint();
}
