#pragma once

#include "MusicalTime.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

/**
    What the Standalone program remembers between runs, in its settings file,
    each value under a key named once here: read when it starts (by the same
    rules as the command line), written whenever it changes. The grids the
    user corrected are kept apart, per file (see GridMemory).
*/
class StationSettings
{
public:
    explicit StationSettings(juce::PropertiesFile& file) : settings(file) {}

    /** What is wrong with a settings file before it is read (too large, nested too deep, too many entries),
        or nothing: the bounded check every start makes first (SavedFiles). */
    static std::optional<juce::String> Check(const juce::File& file);

    struct Loop
    {
        double start = 0.0, end = 0.0;
        bool on = false;
    };

    /** The effect's saved state, empty if none. */
    juce::MemoryBlock PluginState() const;
    std::optional<double> Tempo() const;
    std::optional<MusicalTime::TimeSignature> TimeSignature() const;
    /** The file open when the program last ran, if it still is one. */
    juce::File LastFile() const;
    /** The loop as it was left on `file`, if that is the file it was set on. */
    std::optional<Loop> LoopOf(const juce::File& file) const;
    juce::String WindowPosition() const;
    std::unique_ptr<juce::XmlElement> AudioSetup() const;

    void SetPluginState(const juce::MemoryBlock& state);
    void SetTempo(double quarterNotesPerMinute);
    void SetTimeSignature(MusicalTime::TimeSignature signature);
    /** The open file, and the loop on it. */
    void SetFile(const juce::File& file, const Loop& loop);
    void SetWindowPosition(const juce::String& position);
    void SetAudioSetup(const juce::XmlElement& setup);

private:
    juce::PropertiesFile& settings;
};
