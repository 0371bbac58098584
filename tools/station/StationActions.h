#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

/**
    What the station's window does on a key: one table that the keys, the Grid menu, the timeline's
    tooltip, `lumivex --help` and its manual page (made from the help) all read, so that a key, its label and
    its help are written once.
*/
namespace StationActions
{
enum class Action
{
    play,
    start,
    end,
    barBack,
    barOn,
    loopBack,
    loopOn,
    zoomIn,
    zoomOut,
    wholeFile,
    plain,
    spectrogram,
    tap,
    halve,
    doubleTempo,
    gridEarlier,
    gridLater,
    barsEarlier,
    barsLater,
    barOne,
    steadyOrMoving,
    nextReading
};

struct Entry
{
    Action action;
    const char* key;                     // as the help names it: "space", "Home", "[", "comma"
    std::vector<int> codes;              // JUCE key codes it answers to
    std::vector<juce::juce_wchar> typed; // or characters typed (letters in either case)
    const char* help;                    // what it does: "plays and pauses"
    const char* menu = nullptr;          // its item in the Grid menu, if it has one
};

/** Every action, in the order the help lists them. */
const std::vector<Entry>& All();
/** The action of a key, if it has one. */
std::optional<Action> ForKey(const juce::KeyPress& key);
/** The action's entry. */
const Entry& Of(Action action);
/** "space plays and pauses, Home goes to the start of the file, ...": every key, for the help and the
    tooltip. */
juce::String KeyHelp();
} // namespace StationActions
