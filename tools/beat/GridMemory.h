#pragma once

#include "MusicalTime.h"
#include "TempoMap.h"

#include <juce_core/juce_core.h>

#include <map>
#include <optional>
#include <utility>

/**
    The grids the user corrected (the tempo map, and the time signature where
    the user set it), one file each in a folder of their own beside the
    program's settings, named by the file's content key. A file is known by
    its content, not its name: a renamed or copied file keeps its grid, a new
    bounce (other samples, other tags) is a new file.

    One file a grid, so that a damaged grid loses only itself and a correction
    writes only its own. At most `capacity` grids are kept: past it the least
    recently used goes (its file's time is its last use), never a file's
    newest correction while an older one is left. A grid file is read only
    once it passes a bounded check (SavedFiles) and its values the limits the
    program keeps (TempoMap::FromKnots); one that fails is set aside as
    NAME.damaged and said once (TakeNotice). The grids a former version kept
    all in one file are moved into the folder on the first start.

    Message thread only; ContentKey reads the whole file and belongs on a
    worker thread.
*/
class GridMemory
{
public:
    /** Grids kept in `folder`; those of a former version's single file `former`, where there is one, moved
        in. */
    explicit GridMemory(juce::File folder, juce::File former = {});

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

    /** What the user should know of the grids since it was last asked: a grid, or the former file of them,
        damaged and set aside. Empty when there is nothing new. */
    juce::String TakeNotice() { return std::exchange(notice, {}); }

    static constexpr int capacity = 1000;
    /** The folder is listed once, at the start, to at most this many entries (its own files and any others). */
    static constexpr int listedAtMost = 4 * capacity;

private:
    juce::File FileOf(const juce::String& key) const;
    void Use(const juce::String& key);
    void Drop(const juce::String& key);
    void DropPastCapacity();
    void Write(const juce::String& key, const juce::XmlElement& grid);
    void MoveIn(const juce::File& former);
    void Damaged(const juce::File& file, const juce::String& problem);

    const juce::File folder;
    // Each grid's last use, and the grids in that order: the first of `byUse` goes when there are too many.
    std::map<juce::String, juce::uint64> lastUse;
    std::map<juce::uint64, juce::String> byUse;
    juce::uint64 uses = 0;
    juce::String notice;
};
