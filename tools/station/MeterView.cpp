/*
 * Holds a peak and RMS level for input and output and draws them as two rows. Refresh moves the
 * held levels and asks for a repaint. Painting only reads them, so an extra repaint does not speed
 * up the fall.
 */
#include "MeterView.h"

#include "StationColours.h"

namespace
{

// A short hold: each reading falls by at most 1.5 dB a tick (at 30 ticks a second), so peaks stay readable.
constexpr float fallPerTick = 0.84f;
} // namespace

MeterView::MeterView(LevelMeter& in, LevelMeter& out) : inputMeter(in), outputMeter(out) { setComponentID("meters"); }

void MeterView::Refresh()
{
    const auto follow = [](LevelMeter::Reading& shown, LevelMeter::Reading now)
    {
        const auto fall = [](float level, float measured)
        {
            // Rises at once, falls by a factor: from 0.5, a measured 0.1 shows 0.42, while a
            // measured 0.45 shows as it is.
            const float held = juce::jmax(measured, level * fallPerTick);
            // Below the floor it is silence, not an ever smaller number.
            return LevelMeter::Decibels(held) <= LevelMeter::floorDecibels ? 0.0f : held;
        };
        shown.peak = fall(shown.peak, now.peak);
        shown.rms = fall(shown.rms, now.rms);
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
        g.setColour(StationColours::text);
        g.setFont(12.0f);
        g.drawText(name, 0, y, barX, h + 4, juce::Justification::centredLeft);
        g.setColour(StationColours::well);
        g.fillRect(barX, y + 2, barW, h);
        // The bars show the top 60 dB.
        const auto width = [barW](float level)
        { return (float) barW * juce::jlimit(0.0f, 1.0f, (LevelMeter::Decibels(level) + 60.0f) / 60.0f); };
        g.setColour(StationColours::rms);
        // At -15 dB the bar fills (-15 + 60) / 60 = 0.75 of its width.
        g.fillRect((float) barX, (float) y + 2, width(reading.rms), (float) h);
        // Silence is exactly 0 here; its mark would otherwise sit two pixels left of the bar.
        if (reading.peak > 0.0f)
        {
            g.setColour(StationColours::peak);
            g.fillRect((float) barX + width(reading.peak) - 2.0f, (float) y + 2, 2.0f, (float) h);
        }
        g.setColour(StationColours::text);
        g.drawText(LevelMeter::Text(reading.peak) + " pk " + LevelMeter::Text(reading.rms) + " rms dBFS",
                   barX + barW + 6, y, 150, h + 4, juce::Justification::centredLeft);
    };
    row(0, "In", input);
    // A row's text is 14 pixels high, so a step of 16 leaves a gap of two.
    row(16, "Out", output);
}
