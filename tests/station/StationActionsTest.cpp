// The station's one table of actions: every key reaches its own action and no other, in either case, and the
// help names every key.
#include "StationActions.h"

#include <gtest/gtest.h>

#include <set>

// Walks the action table once and feeds each entry's key codes and typed characters back through
// the lookup, which must return that entry's action. The sets outlive the loop, so a key listed
// under two entries fails at the second.
TEST(StationActions, EveryKeyReachesItsOwnActionAndTheHelpNamesIt)
{
    using StationActions::Action;
    // Codes and characters are kept apart, so a number found in both is no duplicate.
    std::set<int> codes;
    std::set<juce::juce_wchar> typed;
    const auto help = StationActions::KeyHelp();
    for (const auto& entry : StationActions::All())
    {
        SCOPED_TRACE(entry.key);
        EXPECT_FALSE(entry.codes.empty() && entry.typed.empty()) << "an action without a key";
        for (const int code : entry.codes)
        {
            EXPECT_TRUE(codes.insert(code).second) << "a key of two actions";
            EXPECT_EQ(StationActions::ForKey(juce::KeyPress(code)), entry.action);
        }
        for (const auto character : entry.typed)
        {
            EXPECT_TRUE(typed.insert(character).second) << "a key of two actions";
            // With key code 0, only the character can match.
            EXPECT_EQ(StationActions::ForKey(juce::KeyPress(0, {}, character)), entry.action);
            const auto upper = juce::CharacterFunctions::toUpperCase(character);
            EXPECT_EQ(StationActions::ForKey(juce::KeyPress(0, juce::ModifierKeys::shiftModifier, upper)), entry.action)
                << "typed with Shift";
        }
        EXPECT_TRUE(help.contains(juce::String(entry.key) + " " + entry.help));
        // Comparing addresses requires the table's own entry, not an equal copy.
        EXPECT_EQ(&StationActions::Of(entry.action), &entry);
    }
    EXPECT_FALSE(StationActions::ForKey(juce::KeyPress(0, {}, 'q'))) << "a key of no action";
    // This KeyPress carries no text character.
    EXPECT_EQ(StationActions::ForKey(juce::KeyPress('N')), Action::nextReading) << "a letter by its key code";
}
