#pragma once

#include <juce_core/juce_core.h>

// The station's start on any bytes as its saved files: as the settings file (the bounded check, then every
// value read as the program reads it, the effect's state given to the effect), as one corrected grid, and as
// a former version's single file of grids. Shared by the libFuzzer target and the test that runs every seed
// and finding in the ordinary build.
namespace fuzzing
{
/** Everything the station does with `bytes` as each of its saved files, in files under `folder`; aborts if
    what it reads breaks the limits it keeps. */
void StartWithSavedFiles(const juce::File& folder, const void* bytes, size_t size);
} // namespace fuzzing
