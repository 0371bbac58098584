// Where the station's window opens: on a screen, where and as large as it was.
#include "WindowPlacement.h"

#include <gtest/gtest.h>

TEST(WindowPlacement, TheWindowOpensOnAScreenWhereAndAsLargeAsItWas)
{
    const WindowPlacement::Sizes sizes{{640, 700}, {480, 560}};
    const juce::Array<juce::Rectangle<int>> screens{juce::Rectangle<int>(0, 0, 1920, 1050),
                                                    juce::Rectangle<int>(1920, 0, 1280, 1024)};
    const auto centred = juce::Rectangle<int>(640, 700).withCentre({960, 525});
    struct Case
    {
        const char* saved;
        juce::Rectangle<int> expected;
    };
    const Case cases[] = {
        {"100 80 640 700", {100, 80, 640, 700}},
        {"100 80 1200 900", {100, 80, 1200, 900}},   // resized: kept
        {"2000 100 900 800", {2000, 100, 900, 800}}, // on the second screen
        {"100 80 128 128", {100, 80, 640, 700}},     // closed before it was sized: the normal size
        {"2000 0 1900 1000", {2000, 0, 640, 700}},   // larger than the screen it is on now
        {"fs 100 80 640 700", {100, 80, 640, 700}},
        {"5000 3000 640 700", centred}, // a screen that has gone
        {"-400 80 640 700", centred},   // mostly off the left edge
        {"100 -30 640 700", centred},   // the title bar above the screen
        {"", centred},
        {"garbage", centred},
        {"1 2 3", centred},
        {"99999999999 0 640 700", centred},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowPlacement::Place(c.saved, sizes, screens), c.expected) << c.saved;

    EXPECT_TRUE(WindowPlacement::WorthSaving({100, 80, 640, 700}, sizes, screens));
    EXPECT_TRUE(WindowPlacement::WorthSaving({100, 80, 1200, 900}, sizes, screens));
    EXPECT_FALSE(WindowPlacement::WorthSaving({100, 80, 128, 128}, sizes, screens));
    EXPECT_FALSE(WindowPlacement::WorthSaving({-1000, 80, 640, 700}, sizes, screens));
    EXPECT_FALSE(WindowPlacement::WorthSaving({0, 0, 3000, 1000}, sizes, screens)) << "larger than any screen";
}
