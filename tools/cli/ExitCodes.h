#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>

// What the programs' exit codes mean, the same in every one of them.
namespace ExitCodes
{
/** The program did its work (or printed its help or version). */
constexpr int done = 0;
/** The work failed: a file that cannot be read or written, a module that does not load, no display. */
constexpr int failed = 1;
/** The command line is wrong: an unknown option or parameter, a bad value. */
constexpr int usage = 2;

/** Says what went wrong on the error stream, after the program's name ("lumivex-render: ..."), and gives
    the exit code to end with. */
inline int Fail(const char* program, int code, const juce::String& message)
{
    std::fprintf(stderr, "%s: %s\n", program, message.toRawUTF8());
    return code;
}
} // namespace ExitCodes
