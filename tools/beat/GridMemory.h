#pragma once

#include "MusicalTime.h"
#include "TempoMap.h"

#include <juce_core/juce_core.h>

#include <optional>

/**
    The grids the user corrected (the tempo map, and the time signature where
    the user set it), one per file, kept in a file of their own
    (XML beside the program's settings). A file is known by its content, not
    its name: a renamed or copied file keeps its grid, a new bounce (other
    samples, other tags) is a new file. The least recently used grids go
    beyond `capacity`.

    The file is read only once it passes a bounded check (SavedFiles); one
    that fails it, or is no file of grids, is set aside as NAME.damaged and
    said so (Notice). Message thread only; ContentKey reads the whole file
    and belongs on a worker thread.
*/
class GridMemory
{
public:
    explicit GridMemory(juce::File storage);

    /** The file's content as a key: its size and a 64-bit hash of every byte. Empty if it cannot be read. */
    static juce::String ContentKey(const juce::File& file);

    /** A file's grid, and its time signature where the user set one. */
    struct Entry
    {
        TempoMap grid;
        std::optional<MusicalTime::TimeSignature> signature;
    };

    std::optional<Entry> Recall(const juce::String& key);
    void Remember(const juce::String& key, const TempoMap& grid,
                  std::optional<MusicalTime::TimeSignature> signature = std::nullopt);
    void Forget(const juce::String& key);

    /** What the user should know of the grids file, once: that it was damaged and set aside; else empty. */
    const juce::String& Notice() const { return notice; }

    static constexpr int capacity = 1000;

private:
    void Save();

    const juce::File storage;
    std::unique_ptr<juce::XmlElement> grids;
    juce::String notice;
};
