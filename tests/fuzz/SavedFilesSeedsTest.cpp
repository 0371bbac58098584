// Every seed of the saved files' fuzzer, and everything it found, through the same path in the ordinary
// build: what once went wrong stays a test case.
#include "SavedFilesFuzzing.h"

#include <gtest/gtest.h>

TEST(SavedFilesFuzzing, EverySeedAndFindingStartsCleanly)
{
    const juce::File seeds(LUMIVEX_SAVED_SEEDS);
    const auto files = seeds.findChildFiles(juce::File::findFiles, false);
    ASSERT_GE(files.size(), 3) << "settings, a grid and a former file of grids in " << seeds.getFullPathName();
    const auto folder = juce::File::createTempFile("lumivex-saved-seeds");
    ASSERT_TRUE(folder.createDirectory());
    for (const auto& file : files)
    {
        SCOPED_TRACE(file.getFileName().toStdString());
        juce::MemoryBlock bytes;
        ASSERT_TRUE(file.loadFileAsData(bytes));
        fuzzing::StartWithSavedFiles(folder, bytes.getData(), bytes.getSize()); // aborts on anything wrong
    }
    folder.deleteRecursively();
}
