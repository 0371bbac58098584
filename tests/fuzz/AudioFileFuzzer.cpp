// libFuzzer target: any bytes as an audio file, through everything the programs do with one (see
// AudioFileFuzzing). Each input is written to a file in memory (/dev/shm where there is one), since the
// readers take files.
#include "AudioFileFuzzing.h"
#include "FuzzerEntry.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const juce::File file = []
    {
        const juce::File memory("/dev/shm");
        return (memory.isDirectory() ? memory : juce::File::getSpecialLocation(juce::File::tempDirectory))
            .getNonexistentChildFile("lumivex-fuzz-audio", ".bin");
    }();
    file.replaceWithData(data, size);
    fuzzing::ReadAsTheProgramsDo(file);
    return 0;
}
