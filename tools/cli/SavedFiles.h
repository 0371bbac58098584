#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/**
    The programs' own saved files (the station's settings, the grids the
    user corrected), read only once they pass a bounded check: a parser
    that recursed through 40,000 nested elements, or spent minutes on a
    hundred thousand entries, would stop the program at every start. A file
    that fails the check is moved aside (NAME.damaged) for the user to look
    at, and the program starts afresh and says so once.
*/
namespace SavedFiles
{
struct Limits
{
    juce::int64 bytes = 10 * 1024 * 1024;
    int depth = 16;
    int elements = 20000;
};

/** What is wrong with `text` as one of our XML files, within the limits (nothing if it passes): too large,
    nested too deep, too many elements. Not a parser: what it passes is parsed as usual afterwards. */
std::optional<juce::String> CheckXml(const juce::String& text, Limits limits);
/** The same for a file (nothing also where it does not exist). */
std::optional<juce::String> CheckXmlFile(const juce::File& file, Limits limits);
/** Moves `file` aside as NAME.damaged, over an older one: where it is now, or nothing if it could not be moved. */
std::optional<juce::File> MoveAside(const juce::File& file);
/** Moves `file` aside as NAME.damaged, over an older one; the sentence for the user, naming both and `what`
    it held ("settings", "the corrected grids"). */
juce::String SetAside(const juce::File& file, const juce::String& what, const juce::String& problem);
} // namespace SavedFiles
