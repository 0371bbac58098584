#pragma once

// What the programs' exit codes mean, the same in every one of them.
namespace ExitCodes
{
/** The program did its work (or printed its help or version). */
constexpr int done = 0;
/** The work failed: a file that cannot be read or written, a module that does not load, no display. */
constexpr int failed = 1;
/** The command line is wrong: an unknown option or parameter, a bad value. */
constexpr int usage = 2;
} // namespace ExitCodes
