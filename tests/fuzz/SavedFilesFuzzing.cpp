/*
 * Feeds one input to the station's saved-file readers in three roles: the settings file, a single
 * corrected grid, and a former file holding many grids. Each role writes the same bytes under the
 * name its reader expects, loads them, and checks that whatever is accepted lies within the
 * program's limits. Refusing the bytes is a valid outcome; a broken limit aborts the process,
 * which the fuzzer records as a crash.
 */
#include "SavedFilesFuzzing.h"

#include "GridMemory.h"
#include "PluginProcessor.h"
#include "StationSettings.h"

#include <cmath>
#include <cstdlib>

namespace fuzzing
{
namespace
{
void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// An entry may lack a time signature, but one that is present must be valid.
void CheckGrid(const GridMemory::Entry& entry)
{
    for (const auto& knot : entry.grid.Knots())
        Check(std::isfinite(knot.seconds) && std::isfinite(knot.beats) && knot.tempo >= MusicalTime::minimumTempo &&
              knot.tempo <= MusicalTime::maximumTempo);
    Check(entry.grid.Knots().size() <= TempoMap::maximumKnots);
    Check(!entry.signature || MusicalTime::IsValidTimeSignature(*entry.signature));
}
} // namespace

void StartWithSavedFiles(const juce::File& folder, const void* bytes, size_t size)
{
    // As the settings file: read only once it passes the check, as the program starts.
    const auto settingsFile = folder.getChildFile("station.settings");
    settingsFile.replaceWithData(bytes, size);
    // A result that tests false means the file passed; otherwise the settings are not opened at
    // all.
    if (!StationSettings::Check(settingsFile))
    {
        juce::PropertiesFile::Options options;
        juce::PropertiesFile properties(settingsFile, options);
        const StationSettings settings(properties);
        if (const auto tempo = settings.Tempo())
            Check(*tempo >= MusicalTime::minimumTempo && *tempo <= MusicalTime::maximumTempo);
        juce::ignoreUnused(settings.TimeSignature(), settings.WindowPosition(), settings.AudioSetup());
        const auto last = settings.LastFile();
        if (last != juce::File())
            Check(last.existsAsFile());
        if (const auto loop = settings.LoopOf(last))
            Check(std::isfinite(loop->start) && std::isfinite(loop->end) && loop->start <= loop->end);
        if (const auto state = settings.PluginState(); state.getSize() > 0)
        {
            LumivexAudioProcessor processor;
            processor.setStateInformation(state.getData(), (int) state.getSize());
        }
    }

    // As one corrected grid, recalled when its file opens; and as a former single file of grids.
    const auto grids = folder.getChildFile("grids");
    // The folder is reused from input to input, so grids left by the last one must go first.
    grids.deleteRecursively();
    grids.createDirectory();
    grids.getChildFile("42-00ff.grid").replaceWithData(bytes, size);
    {
        GridMemory memory(grids);
        if (const auto entry = memory.Recall("42-00ff"))
            CheckGrid(*entry);
        else
            Check(!grids.getChildFile("42-00ff.grid").existsAsFile() || memory.TakeNotice().isEmpty());
    }
    const auto former = folder.getChildFile("former.grids");
    former.replaceWithData(bytes, size);
    // Emptied again so that every grid found below came from the former file.
    grids.deleteRecursively();
    GridMemory memory(grids, former);
    for (const auto& file : grids.findChildFiles(juce::File::findFiles, false, "*.grid"))
        if (const auto entry = memory.Recall(file.getFileNameWithoutExtension()))
            CheckGrid(*entry);
    // The former file must be gone after construction, whatever it held.
    Check(!former.existsAsFile());
}
} // namespace fuzzing
