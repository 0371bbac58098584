#include "Timeline.h"

#include "StationColours.h"

#include "AudioFileOpening.h"
#include "dsp/TempoGrid.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace
{
// Closer than this many samples a pixel, the file's own samples are drawn.
constexpr int closeSamplesPerPixel = Overview::finestStretch;
// The closest view: a few milliseconds across the whole width.
constexpr double shortestViewSeconds = 0.005;
// A block grid is drawn only where its lines are at least this far apart.
constexpr double minimumBlockPixels = 4.0;
} // namespace

Timeline::Timeline(FilePlayer& p, std::function<TempoGrid::BlockGrid()> grid) : player(p), effectGrid(std::move(grid))
{
    setComponentID("timeline");
}

Timeline::~Timeline() = default;

void Timeline::ShowFile(const juce::File& file)
{
    // Read with a reader of its own, on the overview's thread, as far as the player plays the file.
    auto opened = AudioFileOpening::Open(file);
    overview.Read(std::move(opened.reader), opened.playable);
    closeReader = AudioFileOpening::Open(file).reader;
    closeRange = {};
    ShowWholeFile();
}

void Timeline::SetShowingPlayHead(bool shown)
{
    showingPlayHead = shown;
    repaint();
}

// Zooming to the loop leaves `view` as it was, so that range shows again if looping is switched
// off. Leaving the zoom shows the whole file and follows the play head again.
void Timeline::SetZoomedToLoop(bool zoomed)
{
    zoomedToLoop = zoomed;
    if (!zoomed)
        ShowWholeFile();
    repaint();
}

// A loop from 10 to 14 s is shown as 9.6 to 14.4 s, a tenth of its length on either side. A stored
// view that is empty, or reaches past the end because a shorter file was opened, gives way to the
// whole file; the 1e-9 forgives rounding in SetView's sum.
juce::Range<double> Timeline::View() const
{
    const double length = player.GetLengthSeconds();
    if (IsZoomedToLoop())
    {
        const double start = player.GetLoopStart(), end = player.GetLoopEnd();
        const double margin = (end - start) * 0.1;
        return {juce::jmax(0.0, start - margin), juce::jmin(length, end + margin)};
    }
    if (view.isEmpty() || view.getEnd() > length + 1e-9)
        return {0.0, length};
    return view;
}

// A range over the edge is moved, not cut: in a 60 s file, 55 to 65 s becomes 50 to 60 s. The
// inner jmin keeps the limits in order for a file shorter than the closest view. `following` is
// left alone because FollowPlayHead comes through here too; callers acting for the user clear it
// themselves.
void Timeline::SetView(juce::Range<double> range)
{
    const double length = player.GetLengthSeconds();
    const double span = juce::jlimit(juce::jmin(shortestViewSeconds, length), length, range.getLength());
    const double start = juce::jlimit(0.0, juce::jmax(0.0, length - span), range.getStart());
    view = {start, start + span};
    zoomedToLoop = false;
    repaint();
}

// Zooming by 2 around 12 s turns a view of 10 to 20 s into 11 to 16 s, with 12 s still a fifth of
// the way across. Near the file's ends SetView may shift the result. The negated test also refuses
// a factor that is not a number.
void Timeline::ZoomAround(double seconds, double factor)
{
    const auto now = View();
    if (!(factor > 0.0) || now.isEmpty())
        return;
    const double span = now.getLength() / factor;
    // The time under the pointer stays where it is.
    const double start = seconds - (seconds - now.getStart()) / now.getLength() * span;
    SetView({start, start + span});
}

void Timeline::ShowWholeFile()
{
    view = {0.0, player.GetLengthSeconds()};
    zoomedToLoop = false;
    following = true;
    repaint();
}

void Timeline::FollowPlayHead()
{
    const auto shown = View();
    if (!following || !player.IsPlaying() || IsZoomedToLoop() || !showingPlayHead ||
        shown.getLength() >= player.GetLengthSeconds())
        return;
    // In a view of 0 to 10 s the page turns once the play head is past 9.8 s; at 9.9 s the new
    // view starts at 9.4 s. On the last page SetView holds the view at the file's end, so the same
    // range is merely set again.
    const double at = player.GetPositionSeconds();
    // A page at a time: the play head starts again near the left edge.
    if (at < shown.getStart() || at > shown.getEnd() - 0.02 * shown.getLength())
        SetView(shown.movedToStartAt(at - 0.05 * shown.getLength()));
}

// Held within the file, so a drag that leaves the component stops at the file's start or end. XAt
// has no such limit and gives positions outside the width for times out of view.
double Timeline::SecondsAt(float x) const
{
    const auto shown = View();
    return juce::jlimit(0.0, player.GetLengthSeconds(),
                        shown.getStart() + (double) x / juce::jmax(1, getWidth()) * shown.getLength());
}

float Timeline::XAt(double seconds) const
{
    const auto shown = View();
    return shown.getLength() > 0.0 ? (float) ((seconds - shown.getStart()) / shown.getLength() * getWidth()) : 0.0f;
}

double Timeline::BlockSecondsAt(double seconds) const
{
    const double rate = player.GetDeviceSampleRate();
    const auto grid = effectGrid();
    const double bpm = TempoGrid::UsableTempo(player.Clock().Grid().TempoAt(seconds));
    return TempoGrid::BlockLength(1, rate, grid.quarterNotes, bpm) / rate;
}

double Timeline::BlockStartAtOrBefore(double seconds) const
{
    // Where the effect puts its block when it lines up with this place (at a seek, a loop turn or a change of
    // tempo): the phase of the position on its grid, in its own block length.
    const auto& map = player.Clock().Grid();
    const double bpm = TempoGrid::UsableTempo(map.TempoAt(seconds));
    const auto grid = effectGrid();
    const double phase = TempoGrid::BlockPhase(map.BeatAt(seconds), grid.quarterNotes, grid.fadeOffsetSeconds, bpm);
    return seconds - phase * BlockSecondsAt(seconds);
}

double Timeline::NextBlockStart(double blockStart) const
{
    // The effect's block length at this tempo; where the map's tempo changes the length by more than the
    // effect plays through, it lines its blocks up anew with the position there.
    const auto& map = player.Clock().Grid();
    const double next = blockStart + BlockSecondsAt(blockStart);
    const std::equal_to<double> same;
    if (same(map.TempoAt(next), map.TempoAt(blockStart)))
        return next;
    const auto& knots = map.Knots();
    const auto change = std::upper_bound(knots.begin(), knots.end(), blockStart,
                                         [](double s, const TempoMap::Knot& k) { return s < k.seconds; });
    const double at = change != knots.end() ? change->seconds : next;
    const double rate = player.GetDeviceSampleRate();
    const auto samples = [&](double seconds) { return (int) std::lround(BlockSecondsAt(seconds) * rate); };
    if (!TempoGrid::LinesUpAnew(samples(blockStart), samples(at)))
        return next;
    const double aligned = BlockStartAtOrBefore(at);
    return aligned > blockStart ? aligned : at;
}

double Timeline::SnapToGrid(double seconds) const
{
    const double start = BlockStartAtOrBefore(seconds);
    const double next = NextBlockStart(start);
    const double nearest = seconds - start > next - seconds ? next : start;
    return juce::jlimit(0.0, player.GetLengthSeconds(), nearest);
}

int Timeline::BarStep() const
{
    const auto shown = View();
    const auto& clock = player.Clock();
    const auto first = clock.BarAt(shown.getStart()), last = clock.BarAt(shown.getEnd());
    // The narrowest bar in view (a bar is never narrower than the fastest tempo's) and the longest number.
    const double fastest = clock.Grid().FastestTempo();
    const double barSeconds = clock.QuarterNotesPerBar() * 60.0 / fastest;
    const double barPixels = barSeconds / juce::jmax(1e-9, shown.getLength()) * getWidth();
    const auto digits = juce::jmax(juce::String(first).length(), juce::String(last).length());
    const double needed = 6.0 * digits + 8.0;
    int step = 1;
    while (barPixels * step < needed && step < (1 << 20))
        step *= 2;
    return step;
}

bool Timeline::ReadCloseSamples(juce::Range<double> shown, int width)
{
    const double rate = player.GetFileSampleRate();
    if (closeReader == nullptr || !(rate > 0.0) ||
        shown.getLength() * rate / juce::jmax(1, width) >= closeSamplesPerPixel)
        return false;
    const auto first = juce::jmax((juce::int64) 0, (juce::int64) std::floor(shown.getStart() * rate) - 1);
    const auto last = juce::jmin(closeReader->lengthInSamples, (juce::int64) std::ceil(shown.getEnd() * rate) + 2);
    const juce::Range<juce::int64> wanted{first, juce::jmax(first, last)};
    if (wanted != closeRange)
    {
        closeSamples.setSize(2, (int) wanted.getLength(), false, false, true);
        closeReader->read(&closeSamples, 0, (int) wanted.getLength(), wanted.getStart(), true, true);
        closeRange = wanted;
    }
    return true;
}

void Timeline::DrawWaveform(juce::Graphics& g, juce::Rectangle<int> area, juce::Range<double> shown)
{
    g.setColour(StationColours::wave);
    const double rate = player.GetFileSampleRate();
    const int channels = overview.Channels();
    const auto laneOf = [&](int c)
    { return area.withTrimmedTop(area.getHeight() * c / channels).withHeight(area.getHeight() / channels).toFloat(); };
    if (!ReadCloseSamples(shown, area.getWidth()))
    {
        // Each pixel's lowest to highest sample, from the overview's points.
        for (int c = 0; c < channels; ++c)
        {
            const auto lane = laneOf(c);
            const auto y = [&](float value)
            { return lane.getCentreY() - juce::jlimit(-1.0f, 1.0f, value) * lane.getHeight() * 0.5f; };
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                float low = 0.0f, high = 0.0f;
                if (overview.Range(c, (juce::int64) std::floor(SecondsAt((float) x) * rate),
                                   (juce::int64) std::ceil(SecondsAt((float) (x + 1)) * rate), low, high))
                    g.drawVerticalLine(x, y(high), juce::jmax(y(low), y(high) + 1.0f));
            }
        }
        return;
    }
    // Each channel in its own lane: a line through the samples, or each pixel's lowest to highest sample
    // where several share it.
    for (int c = 0; c < channels; ++c)
    {
        const auto lane = laneOf(c);
        const auto y = [&](float value)
        { return lane.getCentreY() - juce::jlimit(-1.0f, 1.0f, value) * lane.getHeight() * 0.5f; };
        const float* samples = closeSamples.getReadPointer(c);
        const int count = closeSamples.getNumSamples();
        const auto xOf = [&](int i) { return XAt((double) (closeRange.getStart() + i) / rate); };
        if (count > 0 && shown.getLength() * rate < area.getWidth())
        {
            juce::Path line;
            line.startNewSubPath(xOf(0), y(samples[0]));
            for (int i = 1; i < count; ++i)
                line.lineTo(xOf(i), y(samples[i]));
            g.strokePath(line, juce::PathStrokeType(1.5f));
            continue;
        }
        int i = 0;
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const double until = SecondsAt((float) (x + 1)) * rate - (double) closeRange.getStart();
            float low = 1.0f, high = -1.0f;
            for (; i < count && i < until; ++i)
            {
                low = juce::jmin(low, samples[i]);
                high = juce::jmax(high, samples[i]);
            }
            if (high >= low)
                g.drawVerticalLine(x, y(high), juce::jmax(y(low), y(high) + 1.0f));
        }
    }
}

void Timeline::paint(juce::Graphics& g)
{
    g.fillAll(StationColours::well);
    if (!player.HasFile())
    {
        g.setColour(StationColours::text);
        g.setFont(12.0f);
        g.drawText("Open a file, or drop one here", getLocalBounds(), juce::Justification::centred);
        return;
    }
    const auto shown = View();
    g.setColour(StationColours::ruler);
    g.fillRect(getLocalBounds().withHeight(numberHeight));
    DrawWaveform(g, getLocalBounds().withTrimmedTop(numberHeight).reduced(0, 1), shown);

    // The effect's blocks, where its lines are far enough apart to read.
    const double block = BlockSecondsAt(shown.getStart());
    if (block > 0.0 && shown.getLength() / block < getWidth() / minimumBlockPixels)
    {
        g.setColour(StationColours::gridLine);
        for (double t = BlockStartAtOrBefore(shown.getStart()); t < shown.getEnd(); t = NextBlockStart(t))
            if (t >= shown.getStart())
                g.drawVerticalLine((int) XAt(t), (float) numberHeight, (float) getHeight());
    }

    // Bars, numbered on the grid: bar 1 at its origin, the lead-in's bars 0, -1 and so on.
    const auto& clock = player.Clock();
    const auto step = (juce::int64) BarStep();
    g.setFont(10.0f);
    auto bar = clock.BarAt(shown.getStart());
    // Every step-th bar counted from bar 1, so the same bars keep their numbers as the view moves.
    bar += ((1 - bar) % step + step) % step;
    for (; clock.BarStart(bar) < shown.getEnd(); bar += step)
    {
        const double at = clock.BarStart(bar);
        if (at < shown.getStart())
            continue;
        const float x = XAt(at);
        g.setColour(StationColours::barLine);
        g.drawVerticalLine((int) x, 0.0f, (float) getHeight());
        g.setColour(StationColours::text);
        g.drawText(juce::String(bar), (int) x + 2, 0, 64, numberHeight, juce::Justification::centredLeft);
    }

    if (player.IsLooping() || drag == Drag::loop)
    {
        const bool dragging = drag == Drag::loop && dragEnd > dragStart;
        g.setColour(StationColours::loop);
        const float from = XAt(dragging ? dragStart : player.GetLoopStart());
        const float to = XAt(dragging ? dragEnd : player.GetLoopEnd());
        if (dragging || player.IsLooping())
            g.fillRect(from, 0.0f, juce::jmax(1.0f, to - from), (float) getHeight());
    }
    if (showingPlayHead)
    {
        g.setColour(StationColours::playHead);
        g.fillRect(XAt(player.GetPositionSeconds()) - 1.0f, 0.0f, 2.0f, (float) getHeight());
    }
}

// Above the waveform a press may become a scroll; elsewhere it stays `none` until mouseDrag has
// seen enough movement to make it a loop.
void Timeline::mouseDown(const juce::MouseEvent& event)
{
    dragFrom = SecondsAt((float) event.x);
    dragStart = dragEnd = dragFrom;
    viewAtDragStart = View();
    drag = event.y < numberHeight ? Drag::scroll : Drag::none;
}

void Timeline::mouseDrag(const juce::MouseEvent& event)
{
    if (!player.HasFile() || event.getDistanceFromDragStart() < 4)
        return;
    if (drag == Drag::scroll)
    {
        // The file moves with the mouse.
        const double shift =
            -(double) event.getDistanceFromDragStartX() / juce::jmax(1, getWidth()) * viewAtDragStart.getLength();
        // Worked out from the view at the press, so errors do not add up over many events. In a 10
        // s view 800 pixels wide, 80 pixels to the right show 1 s earlier.
        SetView(viewAtDragStart + shift);
        // Otherwise FollowPlayHead would turn the view back to the play head during playback.
        following = false;
        return;
    }
    drag = Drag::loop;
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
        // If both ends snapped to the same block start, the loop is empty and the release counts
        // as a click: it seeks. So does a release in the number row less than 4 pixels from the
        // press.
        if (drag == Drag::loop && dragEnd > dragStart)
        {
            // The range goes first, so that it is in place when looping is switched on.
            player.SetLoopRange(dragStart, dragEnd);
            player.SetLooping(true);
        }
        else if (drag != Drag::scroll || event.getDistanceFromDragStart() < 4)
        {
            player.Seek(SecondsAt((float) event.x));
            following = true;
        }
    }
    drag = Drag::none;
    repaint();
}

void Timeline::mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (!player.HasFile())
        return;
    const auto shown = View();
    // A deltaY of 0.4 gives 2 to the power of 1 and doubles the zoom; -0.4 halves it.
    if (event.mods.isCtrlDown() || event.mods.isCommandDown())
        ZoomAround(SecondsAt((float) event.x), std::pow(2.0, 2.5 * (double) wheel.deltaY));
    else
    {
        // Sideways or up and down, whichever the wheel gives: half the view per notch or so.
        const float delta = std::abs(wheel.deltaX) > std::abs(wheel.deltaY) ? wheel.deltaX : -wheel.deltaY;
        SetView(shown + 2.5 * (double) delta * shown.getLength());
    }
    following = false;
}
