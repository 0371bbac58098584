/*
 * Makes spectrograms of audio that arrives in blocks and joins two of them into one labelled
 * picture. Add copies the samples of a block into the frames of the columns it overlaps; Render
 * then transforms each frame and paints its column. Blocks must come in the order of their start,
 * because Add does not return to columns it has passed.
 */
#include "Spectrogram.h"

#include "HeatColour.h"
#include "SpectrumColumn.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int fftOrder = 11;
constexpr int fftSize = 1 << fftOrder;
constexpr float floorDecibels = -110.0f;

} // namespace

// Frames start as silence, so the parts that reach before the start or past the end of the audio
// stay 0. At 600 columns they take 600 * 2048 floats, about 4.9 MB.
Spectrogram::Frames::Frames(juce::int64 n, int w)
    : length(n), width(w), frames((size_t) juce::jmax(0, w) * (size_t) fftSize, 0.0f)
{
}

// With 48000 samples and 600 columns, column 1 is centred on sample 80 and neighbouring frames
// overlap. Beyond 600 * 2048 samples there are gaps between the frames, and what falls into them
// is not shown.
juce::int64 Spectrogram::Frames::Centre(int x) const { return (juce::int64)((double) x / width * (double) length); }

void Spectrogram::Frames::Add(const juce::AudioBuffer<float>& block, juce::int64 start)
{
    const int channels = block.getNumChannels();
    const juce::int64 end = juce::jmin(length, start + block.getNumSamples());
    // Centres never decrease with x, so the frames that end at or before this block can be passed
    // for good.
    while (firstOpen < width && Centre(firstOpen) + fftSize / 2 <= start)
        ++firstOpen;
    for (int x = firstOpen; x < width && Centre(x) - fftSize / 2 < end; ++x)
    {
        const juce::int64 first = Centre(x) - fftSize / 2;
        float* frame = frames.data() + (size_t) x * fftSize;
        // The part of the frame that lies in this block. For a centre of 80 and a block of 512
        // samples at 512, `first` is -944 and samples 512 to 1023 go to places 1456 to 1967 of the
        // frame.
        const juce::int64 from = juce::jmax(first, start), to = juce::jmin(first + fftSize, end);
        for (juce::int64 at = from; at < to; ++at)
        {
            float sum = 0.0f;
            for (int c = 0; c < channels; ++c)
                sum += block.getSample(c, (int) (at - start));
            frame[at - first] = sum / (float) juce::jmax(1, channels);
        }
    }
}

juce::Image Spectrogram::Frames::Render(int height)
{
    juce::Image image(juce::Image::RGB, width, height, true);
    SpectrumColumn column(fftOrder);
    for (int x = 0; x < width; ++x)
    {
        std::copy_n(frames.data() + (size_t) x * fftSize, fftSize, column.Frame());
        column.Transform();
        for (int y = 0; y < height; ++y)
        {
            // Several bins may fall into one pixel row: show the loudest.
            const int from = (int) ((double) (height - 1 - y) / height * (fftSize / 2));
            // At a height of 400 the bottom row shows bins 0 and 1 and the next one bins 2 to 4.
            // The maximum gives each row at least one bin when the picture has more rows than
            // bins.
            const int to = juce::jmax(from + 1, (int) ((double) (height - y) / height * (fftSize / 2)));
            const float decibels = column.PeakDecibels(from, to - 1, floorDecibels);
            // Maps the floor of -110 dB to 0, -55 dB to 0.5 and a full-scale sine to 1.
            image.setPixelAt(x, y, HeatColour((decibels - floorDecibels) / -floorDecibels));
        }
    }
    return image;
}

juce::Image Spectrogram::SideBySide(const juce::Image& left, const juce::String& leftTitle, const juce::Image& right,
                                    const juce::String& rightTitle, double sampleRate)
{
    // The margin and the gap also hold the kHz labels, which are drawn to the left of their panel.
    constexpr int margin = 48, titleHeight = 28, gap = 48;
    const int width = margin + left.getWidth() + gap + right.getWidth() + 16;
    const int height = titleHeight + juce::jmax(left.getHeight(), right.getHeight()) + 16;
    juce::Image image(juce::Image::RGB, width, height, true);
    juce::Graphics g(image);
    g.fillAll(juce::Colour(0xFF101820));

    const auto drawPanel = [&](const juce::Image& panel, const juce::String& title, int x)
    {
        g.drawImageAt(panel, x, titleHeight);
        g.setColour(juce::Colours::white);
        g.setFont(juce::FontOptions(15.0f));
        g.drawText(title, x, 4, panel.getWidth(), titleHeight - 8, juce::Justification::centredLeft);
        // kHz scale: one line every 2 kHz.
        g.setFont(juce::FontOptions(11.0f));
        const double nyquist = sampleRate / 2.0;
        for (double f = 0.0; f <= nyquist; f += 2000.0)
        {
            // 0 Hz falls on the panel's last row and Nyquist on its first: at 48 kHz and 400 rows,
            // 12 kHz lies 199 rows down.
            const int y = titleHeight + (int) ((1.0 - f / nyquist) * (panel.getHeight() - 1));
            g.setColour(juce::Colour(0x40FFFFFF));
            g.drawHorizontalLine(y, (float) x, (float) (x + panel.getWidth()));
            g.setColour(juce::Colour(0xFFA0A0A0));
            g.drawText(juce::String((int) (f / 1000.0)) + "k", x - 30, y - 7, 26, 14,
                       juce::Justification::centredRight);
        }
    };
    drawPanel(left, leftTitle, margin);
    drawPanel(right, rightTitle, margin + left.getWidth() + gap);
    return image;
}
