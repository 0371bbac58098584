// The editor without a display: button logic, knob set-up, gestures, and what a user sees.
#include "PluginEditor.h"

#include "Screenshots.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Counts the host notifications and gestures a parameter sends.
struct NotificationCounter : juce::AudioProcessorParameter::Listener
{
    // The values arrive normalised, from 0 to 1, inside the setValueNotifyingHost call itself. The
    // counter therefore also records a test's own writes, and tests clear it before the step they
    // measure.
    void parameterValueChanged(int, float value) override { values.push_back(value); }
    void parameterGestureChanged(int, bool starting) override { (starting ? begins : ends)++; }
    std::vector<float> values;
    int begins = 0, ends = 0;
};

// The processor is declared before the editor because the editor is built on it and must be
// destroyed first. GoogleTest makes a new fixture for each test, so no parameter state carries
// over.
class EditorTest : public ::testing::Test
{
protected:
    void SetUp() override { editor = std::make_unique<LumivexAudioProcessorEditor>(processor); }
    void TearDown() override { editor.reset(); }

    // The index is shared with Shows and Click: 0 is noise, 1 half speed, 2 quarter speed, 3
    // blend. This one reads the parameter and Shows reads the button, and the two can differ until
    // a refresh or a click.
    bool On(int i) const { return processor.toggleParameters[(size_t) i]->get(); }
    bool Shows(int i) const { return editor->buttons[(size_t) i]->getToggleState(); }
    // Calls the handler directly, so JUCE does not flip the toggle state first. The handler sees
    // the button as it was last shown.
    void Click(int i) { editor->buttonClicked(editor->buttons[(size_t) i]); }

    LumivexAudioProcessor processor;
    std::unique_ptr<LumivexAudioProcessorEditor> editor;
};

juce::Colour Pixel(const juce::Image& image, int x, int y) { return image.getPixelAt(x, y); }

// The right and bottom edges are exclusive. Brightness is the largest colour channel, so the
// background 0xFF101820 scores 32 and stays under the thresholds used below.
int BrightPixels(const juce::Image& image, juce::Rectangle<int> area, int threshold)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt(x, y).getBrightness() * 255.0f > (float) threshold)
                ++count;
    return count;
}
} // namespace

TEST_F(EditorTest, HalfAndQuarterSpeedExcludeEachOther)
{
    Click(2);
    EXPECT_TRUE(On(2));
    Click(1);
    EXPECT_TRUE(On(1));
    EXPECT_FALSE(On(2));
    EXPECT_TRUE(Shows(1));
    EXPECT_FALSE(Shows(2));
    Click(2);
    EXPECT_TRUE(On(2));
    EXPECT_FALSE(On(1));

    Click(2); // switching off leaves the other alone
    EXPECT_FALSE(On(2));
    EXPECT_FALSE(On(1));

    // Everything is off here, so quarter speed staying off at the end shows that neither noise nor
    // blend touched it.
    Click(1);
    Click(0);
    Click(3);
    EXPECT_TRUE(On(0) && On(1) && On(3)); // noise and blend never change another toggle
    EXPECT_FALSE(On(2));
}

TEST_F(EditorTest, StaleButtonSendsNothingAndEveryClickMarksTheProcessor)
{
    NotificationCounter counter;
    processor.noiseParameter->addListener(&counter);
    processor.noiseParameter->setValueNotifyingHost(1.0f); // the host, before the next refresh
    counter.values.clear();
    ASSERT_FALSE(Shows(0));

    // Both flags are lowered after the host's write, so only the click can raise them again.
    processor.parametersChanged = false;
    processor.resyncRequested = false;
    Click(0); // asks for "on", which the parameter already is
    EXPECT_TRUE(counter.values.empty());
    EXPECT_TRUE(Shows(0));
    EXPECT_TRUE(processor.parametersChanged.load());
    EXPECT_TRUE(processor.resyncRequested.load());
    processor.noiseParameter->removeListener(&counter);
}

TEST_F(EditorTest, RefreshFollowsTheParametersWithoutSendingThemBack)
{
    NotificationCounter counter;
    processor.blockSizeParameter->addListener(&counter);
    processor.halfSpeedParameter->setValueNotifyingHost(1.0f);
    processor.fadeOffsetParameter->setValueNotifyingHost(0.8f);
    processor.blockSizeParameter->setValueNotifyingHost(0.25f);
    counter.values.clear();

    // Called by hand because no message loop runs the timer here. If the refresh moved the knob
    // with a notification, the value would return to the parameter and land in the counter.
    editor->timerCallback();
    EXPECT_TRUE(Shows(1));
    EXPECT_DOUBLE_EQ(editor->blockSizeSlider.getValue(), 0.25);
    EXPECT_NEAR(editor->fadeOffsetSlider.getValue(), 0.8, 1e-6);
    EXPECT_TRUE(counter.values.empty());
    EXPECT_EQ(editor->blockSizeSlider.getTextFromValue(0.25), "half");
    processor.blockSizeParameter->removeListener(&counter);
}

TEST_F(EditorTest, LayoutAndKnobSetUp)
{
    EXPECT_EQ(editor->getWidth(), 370);
    EXPECT_EQ(editor->getHeight(), 270);
    EXPECT_FALSE(editor->isResizable());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(editor->buttons[(size_t) i]->getBounds(), juce::Rectangle<int>(15, 70 + 50 * i, 140, 35));
    EXPECT_EQ(editor->blockSizeSlider.getBounds(), juce::Rectangle<int>(160, 80, 110, 100));
    // The two knobs overlap from x = 245 to 269.
    EXPECT_EQ(editor->fadeOffsetSlider.getBounds(), juce::Rectangle<int>(245, 80, 110, 100));
    editor->setVisible(true);
    // The point x = 250 lies inside both knobs, so this pins which one is in front and takes the
    // mouse. The editor must be visible first, since getComponentAt finds nothing in a hidden
    // component.
    EXPECT_EQ(editor->getComponentAt(250, 120), &editor->fadeOffsetSlider);
    EXPECT_EQ(editor->halfSpeedButton.getTooltip(), "Use this to check high frequency content");
    EXPECT_EQ(LumivexAudioProcessorEditor::VersionLine(), "version 326 - https://vornell.example");

    EXPECT_EQ(editor->blockSizeSlider.getInterval(), 0.25);
    EXPECT_EQ(editor->blockSizeSlider.getMaximum(), 1.0);
    EXPECT_EQ(editor->fadeOffsetSlider.getInterval(), 0.0);
    EXPECT_FALSE(editor->blockSizeSlider.getVelocityBasedMode());
    EXPECT_FALSE(editor->blockSizeSlider.getVelocityModeIsSwappable());
    EXPECT_TRUE(editor->blockSizeSlider.isTextBoxEditable() == false);
    EXPECT_DOUBLE_EQ(editor->blockSizeSlider.getDoubleClickReturnValue(), 0.75);
}

TEST(ParameterSlider, RangeFollowsTheModes)
{
    // Three names at steps of 0.25 sit at 0, 0.25 and 0.5, so the range ends at the last name
    // instead of at 1.
    juce::AudioParameterFloatVornell fewerNames("m", "M", 0.0f, 1.0f, 0, {"a", "b", "c"}, 5);
    ParameterSlider slider;
    slider.Assign(&fewerNames, juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ(slider.getMaximum(), 0.5);
    EXPECT_EQ(slider.getInterval(), 0.25);
}

TEST_F(EditorTest, KnobDragIsOneGestureAndAltMakesItFiner)
{
    NotificationCounter counter;
    processor.fadeOffsetParameter->addListener(&counter);
    auto& knob = editor->fadeOffsetSlider;

    // This is global JUCE state. It must be reset below, or later drags and tests would still see
    // Alt held.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys(juce::ModifierKeys::altModifier);
    knob.onDragStart();
    // Sensitivity is the drag distance in pixels for the full range, so Alt makes the knob ten
    // times finer.
    EXPECT_EQ(knob.getMouseDragSensitivity(), 2500);
    processor.resyncRequested = false;
    // Synchronous notification delivers each value before the next line runs; an asynchronous one
    // would need a message loop.
    knob.setValue(0.6, juce::sendNotificationSync);
    knob.setValue(0.7, juce::sendNotificationSync);
    knob.onDragEnd();
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    knob.onDragStart();
    EXPECT_EQ(knob.getMouseDragSensitivity(), 250);
    knob.onDragEnd();

    EXPECT_EQ(counter.begins, 2);
    EXPECT_EQ(counter.ends, 2);
    EXPECT_EQ(counter.values, std::vector<float>({0.6f, 0.7f}));
    EXPECT_TRUE(processor.resyncRequested.load());
    processor.fadeOffsetParameter->removeListener(&counter);
}

TEST(LookAndFeel, TickCounts)
{
    struct Case
    {
        double interval;
        size_t ticks;
    };
    // A usable interval gives its number of steps plus one: 0.25 gives 4 + 1 = 5. No interval, one
    // too coarse (0.8) or one too fine (0.01) gives 11 ticks.
    const Case cases[] = {{0.0, 11},        {0.5, 3},    {1.0 / 3.0, 4}, {0.25, 5}, {0.2, 6},
                          {1.0 / 52.0, 53}, {0.019, 54}, {0.8, 11},      {0.01, 11}};
    for (const auto& c : cases)
        EXPECT_EQ(VornellLookAndFeel::TickPositions(c.interval, 0.0, 1.0).size(), c.ticks) << c.interval;
    // With 54 ticks the last lies at 53 * 0.019 = 1.007, just past the end of the range.
    EXPECT_GT(VornellLookAndFeel::TickPositions(0.019, 0.0, 1.0).back(), 1.0f);
}

TEST_F(EditorTest, RenderedEditorShowsWhatAUserSees)
{
    processor.noiseParameter->setValueNotifyingHost(1.0f);
    processor.blockSizeParameter->setValueNotifyingHost(1.0f); // "16th": pointer at the end angle
    editor->timerCallback();
    const auto image = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
    ASSERT_EQ(image.getWidth(), 370);

    // For the README, under make screenshots.
    testsupport::SaveScreenshot(image, "editor");

    EXPECT_EQ(Pixel(image, 5, 60), juce::Colour(0xFF101820));             // background
    EXPECT_EQ(Pixel(image, 2, 2), juce::Colour(0xFF000000));              // title bar
    EXPECT_EQ(Pixel(image, 20, 75), juce::Colour(0xFF606060));            // "Noise & Clicks" on
    EXPECT_EQ(Pixel(image, 20, 125), juce::Colour(0xFF484848));           // "Half Speed" off
    EXPECT_EQ(Pixel(image, 15 + 139, 70 + 34), juce::Colour(0xFF000000)); // shadow, lower right
    EXPECT_EQ(Pixel(image, 15 + 139, 70 + 1), juce::Colour(0xFF101820));  // no shadow above it

    // Knob "Block Size" in (160, 80, 110, 100); knob area excludes the 20-pixel value box.
    const double cx = 160 + 55, cy = 80 + 40 + 6, R = 0.4 * 80;
    const auto cap = Pixel(image, (int) cx, (int) (cy + 0.3 * R));
    EXPECT_GT(cap.getRed(), 0x60);
    EXPECT_LT(cap.getRed(), 0xB0);
    const double end = juce::MathConstants<double>::pi * 2.8; // the slider's default end angle
    // The angle runs clockwise from the top: 2.8 pi is one turn plus 144 degrees, so the pointer
    // aims to the lower right. With R = 32 the pixel read is (225, 139).
    const auto pointer = Pixel(image, (int) std::lround(cx + std::sin(end) * 0.52 * R),
                               (int) std::lround(cy - std::cos(end) * 0.52 * R));
    EXPECT_GT(pointer.getRed(), 0xD0) << pointer.toDisplayString(true);

    EXPECT_GT(BrightPixels(image, {7, 6, 363, 14}, 0xA0), 40);     // title text
    EXPECT_GT(BrightPixels(image, {160, 160, 110, 20}, 0x60), 10); // value box text
    // The threshold lies far above the lit button's own 0x60 grey, so the fill does not count as
    // text.
    EXPECT_GT(BrightPixels(image, {15, 70, 140, 35}, 0xE0), 20);   // white text on the lit button
}
