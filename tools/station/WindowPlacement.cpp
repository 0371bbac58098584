#include "WindowPlacement.h"

namespace WindowPlacement
{
namespace
{
// Mostly on one screen: at least half of it, and its top edge (where it is dragged by).
bool OnAScreen(juce::Rectangle<int> window, const juce::Array<juce::Rectangle<int>>& screens)
{
    for (const auto& screen : screens)
    {
        const auto shared = screen.getIntersection(window);
        const auto top = screen.getIntersection(window.withHeight(juce::jmin(window.getHeight(), 24)));
        if ((double) shared.getWidth() * shared.getHeight() >= 0.5 * window.getWidth() * window.getHeight() &&
            !top.isEmpty())
            return true;
    }
    return false;
}
} // namespace

juce::Rectangle<int> Place(const juce::String& saved, juce::Point<int> normalSize,
                           const juce::Array<juce::Rectangle<int>>& screens)
{
    const auto centred = [&]
    {
        const auto main = screens.isEmpty() ? juce::Rectangle<int>(0, 0, normalSize.x, normalSize.y) : screens[0];
        return juce::Rectangle<int>(normalSize.x, normalSize.y).withCentre(main.getCentre());
    };
    const auto words = juce::StringArray::fromTokens(saved.trim(), " ", {});
    // "fs " before the numbers marks a full-screen window: the position after it still counts.
    const int first = words.size() > 0 && words[0] == "fs" ? 1 : 0;
    if (words.size() - first != 4)
        return centred();
    for (int i = first; i < words.size(); ++i)
        if (!words[i].trimCharactersAtStart("-").containsOnly("0123456789") || words[i].length() > 7)
            return centred();
    const auto window =
        juce::Rectangle<int>(words[first].getIntValue(), words[first + 1].getIntValue(), normalSize.x, normalSize.y);
    return OnAScreen(window, screens) ? window : centred();
}

bool WorthSaving(juce::Rectangle<int> bounds, juce::Point<int> normalSize,
                 const juce::Array<juce::Rectangle<int>>& screens)
{
    return bounds.getWidth() == normalSize.x && bounds.getHeight() == normalSize.y && OnAScreen(bounds, screens);
}
} // namespace WindowPlacement
