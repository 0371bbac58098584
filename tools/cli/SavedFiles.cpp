/*
 * Checks a saved XML file for size, encoding, element count and nesting before a parser sees it,
 * and renames one that is damaged. CheckXmlFile tests the raw bytes first and then hands the
 * decoded text to CheckXml, which scans it in a flat loop. The problems are phrased as "it ..."
 * because SetAside can put such a text in brackets inside its sentence.
 */
#include "SavedFiles.h"

namespace SavedFiles
{
namespace
{
/** Strict UTF-8 without NULs: JUCE's XML reader steps past the end of its text on a malformed sequence. */
bool IsUtf8Text(const juce::uint8* p, size_t size)
{
    for (size_t i = 0; i < size;)
    {
        const auto lead = p[i];
        if (lead == 0)
            return false;
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        // Gives the number of bytes that follow the lead byte. A stray continuation byte (0x80 to
        // 0xbf), 0xc0, 0xc1 and anything above 0xf4 cannot start a character and give -1.
        const int extra = lead >= 0xc2 && lead <= 0xdf   ? 1
                          : lead >= 0xe0 && lead <= 0xef ? 2
                          : lead >= 0xf0 && lead <= 0xf4 ? 3
                                                         : -1;
        // A sequence cut off by the end of the data fails here, which keeps the reads of p[i + 1]
        // and beyond inside the buffer.
        if (extra < 0 || i + (size_t) extra >= size)
            return false;
        // No overlong forms, no surrogates, nothing past U+10FFFF.
        const auto second = p[i + 1];
        if ((lead == 0xe0 && second < 0xa0) || (lead == 0xed && second > 0x9f) || (lead == 0xf0 && second < 0x90) ||
            (lead == 0xf4 && second > 0x8f))
            return false;
        for (int k = 1; k <= extra; ++k)
            if ((p[i + (size_t) k] & 0xc0) != 0x80)
                return false;
        i += (size_t) extra + 1;
    }
    return true;
}
} // namespace

std::optional<juce::String> CheckXml(const juce::String& text, Limits limits)
{
    const auto* p = text.toRawUTF8();
    // Counted in bytes of UTF-8, not in characters, to match the limit.
    const auto size = (juce::int64) std::strlen(p);
    if (size > limits.bytes)
        return "it is " + juce::String(size / (1024 * 1024)) + " MiB, more than such a file ever holds";
    // Depth is a plain counter, so deep nesting costs no stack here. In <a><b/></a> it goes to 1,
    // stays there for b and returns to 0, with two elements counted.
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
        // The && matters: ++depth runs only for an element that does not close itself.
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
    // Tested before loading, so that an oversized file is never read into memory.
    if (file.getSize() > limits.bytes)
        return "it is " + juce::String(file.getSize() / (1024 * 1024)) + " MiB, more than such a file ever holds";
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData(bytes))
        return "it cannot be read";
    // Must come before the bytes become a String. An empty file passes both this and the check of
    // the text.
    if (!IsUtf8Text(static_cast<const juce::uint8*>(bytes.getData()), bytes.getSize()))
        return juce::String("it is not UTF-8 text");
    return CheckXml(juce::String::fromUTF8(static_cast<const char*>(bytes.getData()), (int) bytes.getSize()), limits);
}

std::optional<juce::File> MoveAside(const juce::File& file)
{
    // The suffix goes after the full name: settings.xml becomes settings.xml.damaged in the same
    // folder. Deleting an older copy first makes room for the new one.
    const auto aside = file.getSiblingFile(file.getFileName() + ".damaged");
    aside.deleteFile();
    if (!file.moveFileTo(aside))
        return std::nullopt;
    return aside;
}

// `what` has to be a plural, since the sentence goes on with "were". This moves the file and words
// the message; starting again with fresh contents is left to the caller.
juce::String SetAside(const juce::File& file, const juce::String& what, const juce::String& problem)
{
    const auto aside = MoveAside(file);
    return "The " + what + " were damaged (" + problem + ") and have been reset; " +
           (aside ? "the old file is kept as " + aside->getFullPathName() + "."
                  : "the old file " + file.getFullPathName() + " could not be moved aside.");
}
} // namespace SavedFiles
