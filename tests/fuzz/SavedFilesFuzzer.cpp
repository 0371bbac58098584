// libFuzzer target: any bytes as the station's saved files (see SavedFilesFuzzing), in a folder in memory
// (/dev/shm where there is one).
#include "FuzzerEntry.h"
#include "SavedFilesFuzzing.h"

#include <juce_events/juce_events.h>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Set up once and never shut down: at exit, static destruction would shut JUCE down after its own
    // statics are gone.
    static const bool initialised = (juce::initialiseJuce_GUI(), true);
    juce::ignoreUnused(initialised);
    static const juce::File folder = []
    {
        const juce::File memory("/dev/shm");
        auto f = (memory.isDirectory() ? memory : juce::File::getSpecialLocation(juce::File::tempDirectory))
                     .getNonexistentChildFile("lumivex-fuzz-saved", "");
        f.createDirectory();
        return f;
    }();
    fuzzing::StartWithSavedFiles(folder, data, size);
    return 0;
}
