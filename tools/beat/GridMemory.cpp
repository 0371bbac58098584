#include "GridMemory.h"

#include "AudioFileOpening.h"
#include "SavedFiles.h"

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

constexpr auto rootTag = "grids";
constexpr auto gridTag = "grid";
constexpr auto knotTag = "knot";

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

GridMemory::GridMemory(juce::File file) : storage(std::move(file))
{
    // A grid of a long moving file has a few hundred knots; a thousand such files are far below this.
    const SavedFiles::Limits limits{10 * 1024 * 1024, 8, 400000};
    if (const auto problem = SavedFiles::CheckXmlFile(storage, limits))
        notice = SavedFiles::SetAside(storage, "corrected grids", *problem);
    else if (storage.existsAsFile())
    {
        grids = juce::parseXML(storage);
        if (grids == nullptr || !grids->hasTagName(rootTag))
            notice = SavedFiles::SetAside(storage, "corrected grids", "it is not a file of grids");
    }
    if (notice.isNotEmpty() || grids == nullptr || !grids->hasTagName(rootTag))
        grids = std::make_unique<juce::XmlElement>(rootTag);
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
    if (key.isEmpty())
        return std::nullopt;
    auto* grid = grids->getChildByAttribute("key", key);
    if (grid == nullptr)
        return std::nullopt;
    std::vector<TempoMap::Knot> knots;
    for (auto* knot : grid->getChildWithTagNameIterator(knotTag))
        knots.push_back({ReadExact(*knot, "seconds"), ReadExact(*knot, "beats"), ReadExact(*knot, "tempo")});
    auto map = TempoMap::FromKnots(knots);
    if (!map)
        return std::nullopt;
    // The most recently used last: the oldest go first when there are too many.
    grids->removeChildElement(grid, false);
    grids->addChildElement(grid);
    return Entry{*map, MusicalTime::ParseTimeSignature(grid->getStringAttribute("signature"))};
}

void GridMemory::Remember(const juce::String& key, const TempoMap& map,
                          std::optional<MusicalTime::TimeSignature> signature)
{
    if (key.isEmpty())
        return;
    if (auto* old = grids->getChildByAttribute("key", key))
        grids->removeChildElement(old, true);
    auto* grid = grids->createNewChildElement(gridTag);
    grid->setAttribute("key", key);
    if (signature)
        grid->setAttribute("signature", MusicalTime::FormatTimeSignature(*signature));
    for (const auto& knot : map.Knots())
    {
        auto* element = grid->createNewChildElement(knotTag);
        // Exact: a grid read back is the grid written.
        element->setAttribute("seconds", Exact(knot.seconds));
        element->setAttribute("beats", Exact(knot.beats));
        element->setAttribute("tempo", Exact(knot.tempo));
    }
    while (grids->getNumChildElements() > capacity)
        grids->removeChildElement(grids->getFirstChildElement(), true);
    Save();
}

void GridMemory::Forget(const juce::String& key)
{
    if (auto* old = grids->getChildByAttribute("key", key))
    {
        grids->removeChildElement(old, true);
        Save();
    }
}

void GridMemory::Save()
{
    // Written whole to a temporary file and moved into place, so a crash never leaves half a file.
    storage.getParentDirectory().createDirectory();
    juce::TemporaryFile temporary(storage);
    if (grids->writeTo(temporary.getFile()))
        temporary.overwriteTargetFileWithTemporary();
}
