#include "SavedFiles.h"

namespace SavedFiles
{
std::optional<juce::String> CheckXml(const juce::String& text, Limits limits)
{
    const auto* p = text.toRawUTF8();
    const auto size = (juce::int64) std::strlen(p);
    if (size > limits.bytes)
        return "it is " + juce::String(size / (1024 * 1024)) + " MiB, more than such a file ever holds";
    int depth = 0, elements = 0;
    for (juce::int64 i = 0; i < size; ++i)
    {
        if (p[i] != '<')
            continue;
        const char next = i + 1 < size ? p[i + 1] : 0;
        if (next == '?' || next == '!')
            continue; // a declaration, a comment or a doctype: no element
        if (next == '/')
        {
            --depth;
            continue;
        }
        if (++elements > limits.elements)
            return "it holds more than " + juce::String(limits.elements) + " entries";
        // An element that closes itself does not nest.
        juce::int64 end = i + 1;
        while (end < size && p[end] != '>')
            ++end;
        if (!(end > i + 1 && p[end - 1] == '/') && ++depth > limits.depth)
            return "it is nested more than " + juce::String(limits.depth) + " elements deep";
        i = end;
    }
    return std::nullopt;
}

std::optional<juce::String> CheckXmlFile(const juce::File& file, Limits limits)
{
    if (!file.existsAsFile())
        return std::nullopt;
    if (file.getSize() > limits.bytes)
        return "it is " + juce::String(file.getSize() / (1024 * 1024)) + " MiB, more than such a file ever holds";
    return CheckXml(file.loadFileAsString(), limits);
}

std::optional<juce::File> MoveAside(const juce::File& file)
{
    const auto aside = file.getSiblingFile(file.getFileName() + ".damaged");
    aside.deleteFile();
    if (!file.moveFileTo(aside))
        return std::nullopt;
    return aside;
}

juce::String SetAside(const juce::File& file, const juce::String& what, const juce::String& problem)
{
    const auto aside = MoveAside(file);
    return "The " + what + " were damaged (" + problem + ") and have been reset; " +
           (aside ? "the old file is kept as " + aside->getFullPathName() + "."
                  : "the old file " + file.getFullPathName() + " could not be moved aside.");
}
} // namespace SavedFiles
