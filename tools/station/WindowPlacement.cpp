#include "WindowPlacement.h"

namespace WindowPlacement
{
namespace
{
// Mostly on one screen and no larger than it: at least half of it on the screen, and its top edge (where it
// is dragged by).
bool OnAScreen(juce::Rectangle<int> window, const juce::Array<juce::Rectangle<int>>& screens)
{
    for (const auto& screen : screens)
    {
        const auto shared = screen.getIntersection(window);
        const auto top = screen.getIntersection(window.withHeight(juce::jmin(window.getHeight(), 24)));
        if ((double) shared.getWidth() * shared.getHeight() >= 0.5 * window.getWidth() * window.getHeight() &&
            !top.isEmpty() && window.getWidth() <= screen.getWidth() && window.getHeight() <= screen.getHeight())
            return true;
    }
    return false;
}

bool LargeEnough(juce::Rectangle<int> window, Sizes sizes)
{
    return window.getWidth() >= sizes.minimum.x && window.getHeight() >= sizes.minimum.y;
}
} // namespace

juce::Rectangle<int> Place(const juce::String& saved, Sizes sizes, const juce::Array<juce::Rectangle<int>>& screens)
{
    const auto normal = juce::Rectangle<int>(sizes.normal.x, sizes.normal.y);
    const auto centred = [&]
    {
        const auto main = screens.isEmpty() ? normal : screens[0];
        return normal.withCentre(main.getCentre());
    };
    const auto words = juce::StringArray::fromTokens(saved.trim(), " ", {});
    // "fs " before the numbers marks a full-screen window: the position after it still counts.
    const int first = words.size() > 0 && words[0] == "fs" ? 1 : 0;
    if (words.size() - first != 4)
        return centred();
    for (int i = first; i < words.size(); ++i)
        if (!words[i].trimCharactersAtStart("-").containsOnly("0123456789") || words[i].length() > 7)
            return centred();
    const auto window = juce::Rectangle<int>(words[first].getIntValue(), words[first + 1].getIntValue(),
                                             words[first + 2].getIntValue(), words[first + 3].getIntValue());
    if (LargeEnough(window, sizes) && OnAScreen(window, screens))
        return window;
    // A size that does not fit opens at the normal size, where the window was if that is on a screen.
    const auto moved = normal.withPosition(window.getPosition());
    return OnAScreen(moved, screens) ? moved : centred();
}

bool WorthSaving(juce::Rectangle<int> bounds, Sizes sizes, const juce::Array<juce::Rectangle<int>>& screens)
{
    return LargeEnough(bounds, sizes) && OnAScreen(bounds, screens);
}
} // namespace WindowPlacement
