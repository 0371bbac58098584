/*
 * Turns the samples waiting in the tap into a scrolling image on each timer tick. Consume checks
 * the device's rate, drains the tap into a ring of the last `size` samples and, after every `hop`
 * of them, has AddColumn transform the ring and draw one pixel column at the right edge.
 * FollowRate must have run before samples can be used, since it sets the transform's size and
 * calls resized, which works out the bins each row shows. Painting only copies the finished image
 * and adds the axes.
 */
#include "LiveSpectrogram.h"

#include "NumberText.h"

#include "HeatColour.h"
#include "StationColours.h"

#include <cmath>

namespace
{
constexpr int axisWidth = 34, scaleWidth = 40;
constexpr double labelsKilohertz[] = {0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50};

juce::String KilohertzText(double kilohertz) { return NumberText::Decimals(kilohertz, 2); }
} // namespace

LiveSpectrogram::LiveSpectrogram(OutputTap& t, std::function<double()> rateOfDevice)
    : tap(t), sampleRate(std::move(rateOfDevice))
{
    setComponentID("spectrogram");
    setOpaque(true);
    // As large as the tap, so one read can empty it and the message thread allocates nothing per
    // tick.
    incoming.resize((std::size_t) OutputTap::capacity);
}

LiveSpectrogram::~LiveSpectrogram()
{
    stopTimer();
    tap.SetEnabled(false);
}

void LiveSpectrogram::visibilityChanged()
{
    const bool on = isVisible();
    tap.SetEnabled(on);
    if (on)
        startTimerHz(30);
    else
        stopTimer();
}

juce::Rectangle<int> LiveSpectrogram::PlotArea() const
{
    return getLocalBounds().withTrimmedLeft(axisWidth).withTrimmedRight(scaleWidth).reduced(0, 4);
}

// Equal heights are equal frequency ratios: at 48 kHz the top is 24000 Hz, the bottom 20 Hz and
// the middle sqrt(24000 * 20), about 693 Hz.
double LiveSpectrogram::FrequencyAt(float y) const
{
    const double top = rate > 0.0 ? Nyquist() : 24000.0;
    const double height = juce::jmax(1, PlotArea().getHeight());
    return top * std::pow(lowestFrequency / top, (double) y / height);
}

// Measured from the plot's top, not the component's: paint adds the plot's own offset.
float LiveSpectrogram::YAt(double frequency) const
{
    const double top = rate > 0.0 ? Nyquist() : 24000.0;
    return (float) (std::log(top / frequency) / std::log(top / lowestFrequency) * PlotArea().getHeight());
}

juce::Colour LiveSpectrogram::LevelColour(float decibels)
{
    // Scales the range to 0..1: -120 dB gives 0, -60 dB 0.5 and 0 dB 1.
    return HeatColour((decibels - floorDecibels) / -floorDecibels);
}

bool LiveSpectrogram::FollowRate()
{
    const double now = sampleRate();
    // Written this way round so that a NaN rate is refused as well as zero.
    if (!(now > 0.0))
        return false;
    if (juce::exactlyEqual(now, rate) && column != nullptr)
        return true;
    rate = now;
    // About 12 transforms' worth of resolution per second of audio: 4096 points at 44.1 and 48 kHz.
    int order = 10;
    while ((1 << order) < (int) (rate / 12.0) && order < 15)
        ++order;
    column = std::make_unique<SpectrumColumn>(order);
    size = column->Size();
    // 960 samples at 48 kHz, much less than the transform's length, so neighbouring columns
    // overlap.
    hop = juce::jmax(1, (int) std::lround(rate / columnsPerSecond));
    history.assign((std::size_t) size, 0.0f);
    historyWrite = 0;
    sinceColumn = 0;
    // The bins of each row depend on rate and size, so they are rebuilt here; this also wipes the
    // columns drawn at the old rate.
    resized();
    return true;
}

void LiveSpectrogram::resized()
{
    const auto plot = PlotArea();
    image = juce::Image(juce::Image::RGB, juce::jmax(1, plot.getWidth()), juce::jmax(1, plot.getHeight()), true);
    image.clear(image.getBounds(), LevelColour(floorDecibels));
    rowBins.clear();
    newestColumn.assign((std::size_t) image.getHeight(), floorDecibels);
    if (size == 0)
        return;
    const double binHertz = rate / size;
    for (int y = 0; y < image.getHeight(); ++y)
    {
        const int high = (int) std::floor(FrequencyAt((float) y) / binHertz);
        // Rounding inwards keeps to bins inside the row. A row from bin 10.6 down to 10.2 gives
        // high 10 and low 11, hence the smaller of the two below. Bin 0 (DC) is never shown.
        const int low = (int) std::ceil(FrequencyAt((float) y + 1.0f) / binHertz);
        // A row narrower than a bin shows the bin it lies in.
        const int from = juce::jlimit(1, size / 2, juce::jmin(low, high));
        rowBins.emplace_back(from, juce::jlimit(from, size / 2, high));
    }
}

float LiveSpectrogram::NewestLevel(double frequency) const
{
    const int row = (int) YAt(frequency);
    // 20 Hz itself falls one row below the last and so reads as the floor.
    return juce::isPositiveAndBelow(row, (int) newestColumn.size()) ? newestColumn[(std::size_t) row] : floorDecibels;
}

void LiveSpectrogram::Consume()
{
    const bool ready = FollowRate();
    // Read even without a rate, so that old audio does not pile up in the tap.
    const int got = tap.Read(incoming.data(), (int) incoming.size());
    if (!ready)
        return;
    bool added = false;
    for (int i = 0; i < got; ++i)
    {
        history[(std::size_t) historyWrite] = incoming[(std::size_t) i];
        historyWrite = (historyWrite + 1) % size;
        if (++sinceColumn >= hop)
        {
            sinceColumn = 0;
            AddColumn();
            added = true;
        }
    }
    if (added)
        repaint(PlotArea());
}

void LiveSpectrogram::AddColumn()
{
    // The last `size` samples, oldest first.
    float* frame = column->Frame();
    // After a write, historyWrite points at the oldest sample, the next to be overwritten.
    for (int i = 0; i < size; ++i)
        frame[i] = history[(std::size_t)((historyWrite + i) % size)];
    column->Transform();

    const int width = image.getWidth(), height = image.getHeight();
    if (width > 1)
        image.moveImageSection(0, 0, 1, 0, width - 1, height);
    juce::Image::BitmapData pixels(image, width - 1, 0, 1, height, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height && y < (int) rowBins.size(); ++y)
    {
        const auto [from, to] = rowBins[(std::size_t) y];
        const float decibels = column->PeakDecibels(from, to, floorDecibels);
        newestColumn[(std::size_t) y] = decibels;
        pixels.setPixelColour(0, y, LevelColour(decibels));
    }
    ++columns;
}

void LiveSpectrogram::paint(juce::Graphics& g)
{
    g.fillAll(StationColours::plot);
    const auto plot = PlotArea();
    g.drawImageAt(image, plot.getX(), plot.getY());

    // Frequencies in kHz on the left, where their lines are far enough apart to read.
    g.setFont(10.0f);
    float lastY = 1.0e9f;
    for (const double kilohertz : labelsKilohertz)
    {
        const double hertz = kilohertz * 1000.0;
        if (hertz < lowestFrequency || hertz > (rate > 0.0 ? Nyquist() : 24000.0))
            continue;
        const float y = (float) plot.getY() + YAt(hertz);
        // Labels rise in frequency, so y shrinks. In a plot 100 pixels high at 48 kHz an octave is
        // about 10 pixels: 0.05 is drawn, 0.1 skipped, 0.2 drawn.
        if (lastY - y < 12.0f)
            continue;
        lastY = y;
        g.setColour(StationColours::faintLine);
        g.drawHorizontalLine((int) y, (float) plot.getX(), (float) plot.getRight());
        g.setColour(StationColours::text);
        g.drawText(KilohertzText(kilohertz), 0, (int) y - 6, axisWidth - 4, 12, juce::Justification::centredRight);
    }
    g.drawText("kHz", 0, plot.getBottom() - 12, axisWidth - 4, 12, juce::Justification::centredRight);

    // The level scale on the right.
    const auto scale = getLocalBounds().removeFromRight(scaleWidth).reduced(4, 4).removeFromLeft(8);
    for (int y = scale.getY(); y < scale.getBottom(); ++y)
    {
        const float decibels =
            floorDecibels * (float) (y - scale.getY()) / (float) juce::jmax(1, scale.getHeight() - 1);
        g.setColour(LevelColour(decibels));
        g.drawHorizontalLine(y, (float) scale.getX(), (float) scale.getRight());
    }
    g.setColour(StationColours::text);
    for (const float decibels : {0.0f, -40.0f, -80.0f, -120.0f})
    {
        const int y = scale.getY() + (int) ((float) (scale.getHeight() - 1) * decibels / floorDecibels);
        // The limits let the end labels stick out at most 4 pixels past the scale, which is the
        // margin left around it.
        g.drawText(juce::String((int) decibels) + (juce::exactlyEqual(decibels, 0.0f) ? " dB" : ""),
                   scale.getRight() + 2, juce::jlimit(scale.getY() - 4, scale.getBottom() - 8, y - 6), scaleWidth - 12,
                   12, juce::Justification::centredLeft);
    }
}
