#pragma once

#include <juce_core/juce_core.h>

// The programs' whole file path on one file: opened as they open it (header checks, the truncation check in
// every format), its tempo tags read, decoded from the start and after a seek, read on past what it holds.
// Shared by the libFuzzer target and the test that runs every seed and finding in the ordinary build.
namespace fuzzing
{
/** Everything the programs do with `file`; aborts if what they are told is inconsistent. */
void ReadAsTheProgramsDo(const juce::File& file);
} // namespace fuzzing
