#include "Spectrogram.h"

#include "HeatColour.h"
#include "SpectrumColumn.h"

#include <cmath>

namespace
{
constexpr int fftOrder = 11;
constexpr int fftSize = 1 << fftOrder;
constexpr float floorDecibels = -110.0f;

} // namespace

juce::Image Spectrogram::Render(const juce::AudioBuffer<float>& audio, double, int width, int height)
{
    juce::Image image(juce::Image::RGB, width, height, true);
    SpectrumColumn column(fftOrder);
    const int n = audio.getNumSamples();
    const int channels = audio.getNumChannels();

    for (int x = 0; x < width; ++x)
    {
        const int centre = (int) ((double) x / width * n);
        float* frame = column.Frame();
        for (int i = 0; i < fftSize; ++i)
        {
            const int at = centre - fftSize / 2 + i;
            float sum = 0.0f;
            for (int c = 0; c < channels && at >= 0 && at < n; ++c)
                sum += audio.getSample(c, at);
            frame[i] = sum / (float) juce::jmax(1, channels);
        }
        column.Transform();

        for (int y = 0; y < height; ++y)
        {
            // Several bins may fall into one pixel row: show the loudest.
            const int from = (int) ((double) (height - 1 - y) / height * (fftSize / 2));
            const int to = juce::jmax(from + 1, (int) ((double) (height - y) / height * (fftSize / 2)));
            const float decibels = column.PeakDecibels(from, to - 1, floorDecibels);
            image.setPixelAt(x, y, HeatColour((decibels - floorDecibels) / -floorDecibels));
        }
    }
    return image;
}

juce::Image Spectrogram::SideBySide(const juce::Image& left, const juce::String& leftTitle, const juce::Image& right,
                                    const juce::String& rightTitle, double sampleRate)
{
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
