#include "GridMemory.h"

#include "AudioFileOpening.h"
#include "SavedFiles.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace
{
// Numbers as the shortest text that reads back to the same double.
juce::String Exact(double value)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return juce::String(text, (size_t) (end - text));
}

double ReadExact(const juce::XmlElement& element, const char* name)
{
    const auto text = element.getStringAttribute(name).toStdString();
    double value = std::numeric_limits<double>::quiet_NaN();
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

constexpr auto rootTag = "grids"; // the former single file's
constexpr auto gridExtension = ".grid";
constexpr auto gridTag = "grid";
constexpr auto knotTag = "knot";

/** A key names a file in the folder: the content key's digits, letters and dashes, and nothing a path could
    take for a folder or a parent. */
bool IsKey(const juce::String& key)
{
    return key.isNotEmpty() && key.length() <= 64 &&
           key.containsOnly("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-");
}

/** A 64-bit hash of a stream's bytes (8 at a time, multiplied and mixed). Not for secrets: a key only. */
juce::uint64 Hash(juce::InputStream& stream)
{
    juce::uint64 hash = 0x9e3779b97f4a7c15ull;
    std::vector<char> buffer(1 << 16);
    for (;;)
    {
        const int got = stream.read(buffer.data(), (int) buffer.size());
        if (got <= 0)
            break;
        int i = 0;
        for (; i + 8 <= got; i += 8)
        {
            juce::uint64 word;
            std::memcpy(&word, buffer.data() + i, 8);
            hash = (hash ^ word) * 0xff51afd7ed558ccdull;
            hash ^= hash >> 32;
        }
        for (; i < got; ++i)
            hash = (hash ^ (juce::uint8) buffer[(size_t) i]) * 0x100000001b3ull;
    }
    return hash;
}
} // namespace

GridMemory::GridMemory(juce::File where, juce::File former) : folder(std::move(where))
{
    if (former != juce::File() && former.existsAsFile())
        MoveIn(former);
    // The folder's own grids, oldest use first: listed once, and only so far (it holds nothing else of ours).
    std::vector<std::pair<juce::int64, juce::String>> found;
    int listed = 0;
    for (const auto& entry : juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFiles))
    {
        if (++listed > listedAtMost)
            break;
        const auto file = entry.getFile();
        if (file.hasFileExtension(gridExtension) && IsKey(file.getFileNameWithoutExtension()))
            found.emplace_back(entry.getModificationTime().toMilliseconds(), file.getFileNameWithoutExtension());
    }
    std::sort(found.begin(), found.end());
    for (const auto& [time, key] : found)
        Use(key);
    DropPastCapacity();
}

void GridMemory::MoveIn(const juce::File& former)
{
    // The former single file: checked as before, then each of its newest grids a file of its own, older than
    // every grid the folder holds already, in the former file's order (the most recently used last).
    const SavedFiles::Limits limits{10 * 1024 * 1024, 8, 400000};
    if (const auto problem = SavedFiles::CheckXmlFile(former, limits))
    {
        notice = SavedFiles::SetAside(former, "corrected grids", *problem);
        return;
    }
    const auto grids = juce::parseXML(former);
    if (grids == nullptr || !grids->hasTagName(rootTag))
    {
        notice = SavedFiles::SetAside(former, "corrected grids", "it is not a file of grids");
        return;
    }
    std::vector<const juce::XmlElement*> all;
    for (const auto* grid : grids->getChildWithTagNameIterator(gridTag))
        all.push_back(grid);
    const auto newest = former.getLastModificationTime();
    for (size_t i = all.size() > (size_t) capacity ? all.size() - (size_t) capacity : 0; i < all.size(); ++i)
    {
        const auto key = all[i]->getStringAttribute("key");
        if (!IsKey(key) || FileOf(key).existsAsFile())
            continue;
        Write(key, *all[i]);
        FileOf(key).setLastModificationTime(newest - juce::RelativeTime::milliseconds((juce::int64)(all.size() - i)));
    }
    former.deleteFile();
}

juce::File GridMemory::FileOf(const juce::String& key) const { return folder.getChildFile(key + gridExtension); }

void GridMemory::Use(const juce::String& key)
{
    if (const auto at = lastUse.find(key); at != lastUse.end())
        byUse.erase(at->second);
    lastUse[key] = ++uses;
    byUse[uses] = key;
}

void GridMemory::DropPastCapacity()
{
    // The least recently used first; never the grid just used, which is the newest.
    while ((int) lastUse.size() > capacity)
    {
        const auto oldest = byUse.begin()->second;
        FileOf(oldest).deleteFile();
        Drop(oldest);
    }
}

void GridMemory::Drop(const juce::String& key)
{
    if (const auto at = lastUse.find(key); at != lastUse.end())
    {
        byUse.erase(at->second);
        lastUse.erase(at);
    }
}

void GridMemory::Write(const juce::String& key, const juce::XmlElement& grid)
{
    // Written whole to a temporary file and moved into place, so a crash never leaves half a file.
    folder.createDirectory();
    juce::TemporaryFile temporary(FileOf(key));
    if (grid.writeTo(temporary.getFile()))
        temporary.overwriteTargetFileWithTemporary();
}

void GridMemory::Damaged(const juce::File& file, const juce::String& problem)
{
    const auto aside = SavedFiles::MoveAside(file);
    if (notice.isEmpty())
        notice = "A corrected grid was damaged (" + problem + ") and is not used; " +
                 (aside ? "it is kept as " + aside->getFullPathName() + "."
                        : "its file " + file.getFullPathName() + " could not be moved aside.");
}

juce::String GridMemory::ContentKey(const juce::File& file)
{
    // A named pipe or a device would be read for ever.
    if (AudioFileOpening::NotARegularFile(file))
        return {};
    juce::FileInputStream stream(file);
    if (!stream.openedOk())
        return {};
    const auto size = stream.getTotalLength();
    return juce::String(size) + "-" + juce::String::toHexString((juce::int64) Hash(stream)).paddedLeft('0', 16);
}

std::optional<GridMemory::Entry> GridMemory::Recall(const juce::String& key)
{
    if (lastUse.find(key) == lastUse.end())
        return std::nullopt;
    const auto file = FileOf(key);
    // Its knots within the tempo map's limit; a grid is one element holding its knots.
    const SavedFiles::Limits limits{2 * 1024 * 1024, 4, (int) TempoMap::maximumKnots + 8};
    if (const auto problem = SavedFiles::CheckXmlFile(file, limits))
    {
        Damaged(file, *problem);
        Drop(key);
        return std::nullopt;
    }
    const auto grid = juce::parseXML(file);
    if (grid == nullptr)
    {
        // Gone since the start (or unreadable): nothing to say of a file the user removed.
        if (file.existsAsFile())
            Damaged(file, "it is not a grid");
        Drop(key);
        return std::nullopt;
    }
    std::vector<TempoMap::Knot> knots;
    for (auto* knot : grid->getChildWithTagNameIterator(knotTag))
        knots.push_back({ReadExact(*knot, "seconds"), ReadExact(*knot, "beats"), ReadExact(*knot, "tempo")});
    const auto map = TempoMap::FromKnots(knots);
    const auto signatureText = grid->getStringAttribute("signature");
    const auto signature = MusicalTime::ParseTimeSignature(signatureText);
    if (!grid->hasTagName(gridTag) || grid->getStringAttribute("key") != key || !map ||
        (signatureText.isNotEmpty() && !signature))
    {
        Damaged(file, !grid->hasTagName(gridTag) || grid->getStringAttribute("key") != key
                          ? "it is not the grid of the file its name says"
                          : "a value in it is outside what the program keeps");
        Drop(key);
        return std::nullopt;
    }
    // Its last use, for which grids go first when there are too many; kept across starts in the file's time.
    Use(key);
    file.setLastModificationTime(juce::Time::getCurrentTime());
    return Entry{*map, signature};
}

void GridMemory::Remember(const juce::String& key, const TempoMap& map,
                          std::optional<MusicalTime::TimeSignature> signature)
{
    if (!IsKey(key))
        return;
    juce::XmlElement grid(gridTag);
    grid.setAttribute("key", key);
    if (signature)
        grid.setAttribute("signature", MusicalTime::FormatTimeSignature(*signature));
    for (const auto& knot : map.Knots())
    {
        auto* element = grid.createNewChildElement(knotTag);
        // Exact: a grid read back is the grid written.
        element->setAttribute("seconds", Exact(knot.seconds));
        element->setAttribute("beats", Exact(knot.beats));
        element->setAttribute("tempo", Exact(knot.tempo));
    }
    Write(key, grid);
    Use(key);
    DropPastCapacity();
}

void GridMemory::Forget(const juce::String& key)
{
    if (lastUse.find(key) == lastUse.end())
        return;
    FileOf(key).deleteFile();
    Drop(key);
}
