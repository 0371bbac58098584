/*
 * Paints knobs and toggle buttons from plain JUCE shapes, with every size and position worked out
 * afresh from the component's bounds on each repaint. Depth comes from painting order alone:
 * shadows and rims go down first and later fills cover all but their edges, so reordering the
 * steps changes the look. A knob turns interval and range into tick fractions, maps these and the
 * value onto the same angle range, and places each mark by rotation. Button text and labels both
 * derive their size from fontHeight.
 */
#include "VornellLookAndFeel.h"

#include <cstdint>

using juce::Colour;
using juce::Path;

namespace
{
// The shadow is painted first because it also lies under the shape; the fill then hides all but
// the part that sticks out.
void FillWithShadow(juce::Graphics& g, const Path& shape, Colour shadow, int radius, int offsetY, Colour fill)
{
    juce::DropShadow(shadow, radius, {0, offsetY}).drawForPath(g, shape);
    g.setColour(fill);
    g.fillPath(shape);
}

// Coordinates are relative to the knob's centre with negative y pointing up, so angle 0 is twelve
// o'clock and positive angles turn clockwise. Rotation must come before translation, or the mark
// would swing around the component's origin.
Path RectangleAt(double left, double top, double width, double height, float angle, double cx, double cy)
{
    Path p;
    p.addRectangle((float) left, (float) top, (float) width, (float) height);
    p.applyTransform(juce::AffineTransform::rotation(angle).translated((float) cx, (float) cy));
    return p;
}
} // namespace

VornellLookAndFeel::VornellLookAndFeel()
{
    setColour(juce::Slider::textBoxTextColourId, Colour(0xFFA0A0A0));
    // Process-wide on purpose: every font of this module that names no typeface uses it.
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName("Liberation Sans");
}

VornellLookAndFeel::~VornellLookAndFeel() = default;

void VornellLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const Colour&, bool, bool down)
{
    auto bounds = button.getLocalBounds();
    bounds.removeFromLeft(juce::jmin(2, bounds.getWidth()));
    bounds.removeFromTop(juce::jmin(2, bounds.getHeight()));
    g.setColour(Colour(0xFF000000));
    g.fillRect(bounds);

    // A 140 x 35 button has a 138 x 33 shadow at (2, 2) and a face of that size at (0, 0);
    // pressing moves the face to (1, 1), leaving one pixel of shadow.
    auto face = bounds.translated(-2, -2);
    if (down)
        face = face.translated(1, 1);
    g.setColour(button.getToggleState() ? Colour(0xFF606060) : Colour(0xFF484848));
    g.fillRect(face);
}

juce::Font VornellLookAndFeel::getTextButtonFont(juce::TextButton&, int)
{
    return juce::Font(juce::FontOptions(fontHeight, juce::Font::plain));
}

void VornellLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool down)
{
    auto font = getTextButtonFont(button, button.getHeight());
    font = font.withHeight(font.getHeight() - 3.0f);
    g.setFont(font);
    g.setColour(button.getToggleState() ? Colour(0xFFFFFFFF) : Colour(0xFFB0B0B0));

    // With a 140 x 35 button and fontHeight 16, the font is 13 high, yIndent is 4, textHeight 8
    // and both side indents 8, which leaves 124 pixels for the text.
    const int yIndent = juce::jmin(4, button.proportionOfHeight(0.3f));
    const int cornerSize = juce::jmin(button.getHeight(), button.getWidth()) / 2;
    const int textHeight = juce::roundToInt(font.getHeight() * 0.6f);
    const int leftIndent = juce::jmin(textHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin(textHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const int textWidth = button.getWidth() - leftIndent - rightIndent;
    const int d = down ? 3 : 1;

    if (textWidth > 0)
        g.drawFittedText(button.getButtonText(), leftIndent + d, yIndent + d, textWidth,
                         button.getHeight() - yIndent * 2 - 4, juce::Justification::centred, 2, 0.0f);
}

juce::Font VornellLookAndFeel::getLabelFont(juce::Label& label)
{
    return label.getFont().withHeight(0.8f * fontHeight);
}

std::vector<float> VornellLookAndFeel::TickPositions(double interval, double minimum, double maximum)
{
    // Tick spacing as a fraction of the range. The lower bound also keeps the loop finite: an
    // interval of 0 would never advance, and gets eleven ticks instead.
    auto step = (float) (interval / (maximum - minimum));
    if (!(step >= 0.019f && step <= 0.79f)) // also catches an empty range
        step = 0.1f;
    // The limit of 1.01 lets the last tick through when repeated float addition lands just above
    // 1.
    std::vector<float> ticks;
    for (float t = 0.0f; t <= 1.01f; t += step)
        ticks.push_back(t);
    return ticks;
}

void VornellLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float position,
                                          float startAngle, float endAngle, juce::Slider& slider)
{
    const double R = 0.4 * juce::jmin(width, height);
    // All details scale with u: a 100 x 100 area gives R = 40 and u = 1.6. Ticks span radii 0.86 R
    // to 0.96 R, between the cap's edge at 0.8 R and the bezel.
    const double u = 0.04 * R;
    const double cx = x + 0.5 * width;
    const double cy = y + 0.5 * height + 6.0; // the knob sits a little below the middle
    const float angleRange = endAngle - startAngle;
    const float valueAngle = startAngle + position * angleRange;

    // 1. Engraved ticks with a faint light edge below.
    for (float t : TickPositions(slider.getInterval(), slider.getMinimum(), slider.getMaximum()))
        FillWithShadow(g, RectangleAt(-0.707 * u, -(R - u), 0.707 * u, 0.1 * R, startAngle + t * angleRange, cx, cy),
                       Colour(0x40FFFFFF), juce::jmax(1, (int) (0.1 * u)), (int) (0.25 * u), Colour(0xFF000000));

    // 2. The ticks' dark cores.
    g.setColour(Colour(0x50000000));
    for (float t : TickPositions(slider.getInterval(), slider.getMinimum(), slider.getMaximum()))
        g.fillPath(RectangleAt(-0.4 * u, -(R - u), 0.4 * u, 0.1 * R, startAngle + t * angleRange, cx, cy));

    // 3. Bezel, its shadow cast upwards over the dial.
    Path bezel;
    bezel.addEllipse((float) (cx - 1.02 * R), (float) (cy - 1.02 * R), (float) (2.04 * R), (float) (2.04 * R));
    g.setColour(Colour(0xFF000000));
    g.strokePath(bezel, juce::PathStrokeType((float) (0.5 * u)));
    // The radius is kept at 1 or more because the cast truncates to 0 on small knobs, and a JUCE
    // drop shadow needs a positive radius.
    juce::DropShadow(Colour(0x50000000), juce::jmax(1, (int) (0.5 * u)), {0, -(int) u}).drawForPath(g, bezel);

    // 4. Domed cap: light rim above, dark rim below, radial shading.
    const auto capLeft = (float) (cx - 0.8 * R), capTop = (float) (cy - 0.8 * R), capSize = (float) (1.6 * R);
    Path cap;
    cap.addEllipse(capLeft, capTop, capSize, capSize);
    juce::DropShadow(Colour(0xFF000000), juce::jmax(1, (int) u), {0, (int) u}).drawForPath(g, cap);
    g.setColour(Colour(0xFFFFFFFF));
    // White shifted up, black shifted down and the shaded cap on top leave a one-pixel rim of
    // each.
    g.fillEllipse(capLeft, capTop - 1.0f, capSize, capSize);
    g.setColour(Colour(0xFF000000));
    g.fillEllipse(capLeft, capTop + 1.0f, capSize, capSize);
    g.setGradientFill(juce::ColourGradient(Colour(0xFFA0A0A0), (float) cx, (float) (cy - 0.6 * R), Colour(0xFF707070),
                                           (float) cx, (float) (cy + R + 0.1), true));
    g.fillEllipse(capLeft, capTop, capSize, capSize);

    // 5. Pointer.
    FillWithShadow(g, RectangleAt(-1.5 * u, 2.0 * u - 0.8 * R, 3.0 * u, 0.4 * R, valueAngle, cx, cy),
                   Colour(0xFF000000), juce::jmax(1, (int) (0.5 * u)), (int) u, Colour(0xFFF0F0F0));
}
