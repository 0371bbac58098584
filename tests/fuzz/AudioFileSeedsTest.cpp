// Every seed of the audio file fuzzer, and everything it found, through the same path in the ordinary
// build: what once went wrong stays a test case.
#include "AudioFileFuzzing.h"

#include <gtest/gtest.h>

TEST(AudioFileFuzzing, EverySeedAndFindingReadsCleanly)
{
    const juce::File seeds(LUMIVEX_FILE_SEEDS);
    const auto files = seeds.findChildFiles(juce::File::findFiles, false);
    ASSERT_GE(files.size(), 6) << "a seed of each format in " << seeds.getFullPathName();
    for (const auto& file : files)
    {
        SCOPED_TRACE(file.getFileName().toStdString());
        fuzzing::ReadAsTheProgramsDo(file); // aborts (a failed run) on anything inconsistent
    }
}
