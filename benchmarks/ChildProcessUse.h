#pragma once

// What a program costs when it runs as users run it: in a process of its own, its peak resident memory and
// CPU time as the kernel counts them. Shared by the benchmarks of the programs (--analyse, the render tool).
#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace benchmarks
{
struct ChildUse
{
    bool exitedWell = false; // ended by exit(0), not by a signal or another code
    double peakMiB = 0.0;
    double cpuSeconds = 0.0; // user and system
};

/** Runs `command` (its first element the program's path) with its standard output thrown away, measured by
    GNU time (Debian's package time, which make bench installs). */
ChildUse RunChild(const std::vector<std::string>& command);

/** A temporary folder of the benchmark's own, made once and kept for the run (named after `purpose`). */
juce::File TemporaryFolder(const char* purpose);
} // namespace benchmarks
