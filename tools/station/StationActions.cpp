/*
 * Maps key presses to the station's actions and makes the help text from the same rows. A press
 * goes through ForKey to an Action, and Of leads from an Action back to its row for labels. All
 * three readers walk the one static table in All, so its order settles both which row wins a key
 * and how the help reads.
 */
#include "StationActions.h"

namespace StationActions
{
const std::vector<Entry>& All()
{
    using K = juce::KeyPress;
    // Built on the first call and shared afterwards, so references to its rows stay valid while
    // the program runs. Help texts lean on the row before: "on" only makes sense after "moves the
    // loop back", so rows that belong together must stay neighbours.
    static const std::vector<Entry> entries{
        {Action::play, "space", {K::spaceKey}, {}, "plays and pauses"},
        {Action::start, "Home", {K::homeKey}, {}, "goes to the start of the file"},
        {Action::end, "End", {K::endKey}, {}, "to its end"},
        {Action::barBack, "Left", {K::leftKey}, {}, "moves a bar back"},
        {Action::barOn, "Right", {K::rightKey}, {}, "a bar on"},
        {Action::loopBack, "Page Up", {K::pageUpKey}, {}, "moves the loop back by its length (four bars without one)"},
        {Action::loopOn, "Page Down", {K::pageDownKey}, {}, "on"},
        {Action::zoomIn, "+", {}, {'+', '='}, "zooms in around the play head"},
        {Action::zoomOut, "-", {}, {'-'}, "out"},
        {Action::wholeFile, "0", {}, {'0'}, "shows the whole file"},
        {Action::plain, "B", {}, {'b'}, "switches between the effect and the plain file"},
        {Action::spectrogram, "S", {}, {'s'}, "shows or hides the spectrogram"},
        {Action::tap, "T", {}, {'t'}, "taps the tempo", "Tap the tempo: press T on the beat"},
        {Action::halve, "H", {}, {'h'}, "halves it", "Halve the tempo"},
        {Action::doubleTempo, "D", {}, {'d'}, "doubles it", "Double the tempo"},
        {Action::gridEarlier, "[", {}, {'['}, "moves the grid 10 ms earlier", "Grid 10 ms earlier"},
        {Action::gridLater, "]", {}, {']'}, "later", "Grid 10 ms later"},
        {Action::barsEarlier, "comma", {}, {','}, "moves the bar lines a beat earlier", "Bar lines a beat earlier"},
        {Action::barsLater, "full stop", {}, {'.'}, "later", "Bar lines a beat later"},
        {Action::barOne, "1", {}, {'1'}, "puts bar 1 at the play head", "Bar 1 at the play head"},
        {Action::steadyOrMoving, "M", {}, {'m'}, "switches between one steady tempo and a map through the beats"},
        {Action::nextReading,
         "N",
         {},
         {'n'},
         "takes the next likeliest reading where the analysis is unsure (the other metrical level, the off-beats)",
         "Next likeliest reading"},
    };
    return entries;
}

std::optional<Action> ForKey(const juce::KeyPress& key)
{
    const auto typed = juce::CharacterFunctions::toLowerCase(key.getTextCharacter());
    for (const auto& entry : All())
    {
        for (const int code : entry.codes)
            if (key.getKeyCode() == code)
                return entry.action;
        // Letters also match by key code, so B is found by code 'B' even when the press carries no
        // usable text. Digits and signs match by the character alone, wherever the keyboard layout
        // puts them.
        for (const auto character : entry.typed)
            if (typed == character || (juce::CharacterFunctions::isLetter(character) &&
                                       key.getKeyCode() == (int) juce::CharacterFunctions::toUpperCase(character)))
                return entry.action;
    }
    return std::nullopt;
}

const Entry& Of(Action action)
{
    for (const auto& entry : All())
        if (entry.action == action)
            return entry;
    // Reached only if an Action has no row in the table; release builds then get the first row,
    // play.
    jassertfalse;
    return All().front();
}

juce::String KeyHelp()
{
    juce::StringArray parts;
    for (const auto& entry : All())
        parts.add(juce::String(entry.key) + " " + entry.help);
    return parts.joinIntoString(", ");
}
} // namespace StationActions
