#pragma once

#include <juce_core/juce_core.h>

// Runs a program as the tests' child and reports how it really ended.
// juce::ChildProcess reports an exit code only for a normal exit, so a child
// killed by a signal looks like one that exited with 0; tests that trust it
// miss crashes. This one waits for the child itself.
namespace testsupport
{
struct ProcessOutcome
{
    bool started = false;
    bool timedOut = false;
    int exitCode = -1;   // when the child exited normally
    int signal = 0;      // when a signal ended it
    juce::String output; // standard output and standard error, interleaved

    /** The child exited normally with `code`, and printed no sign of heap corruption or a failed assertion. */
    bool ExitedWith(int code) const
    {
        return started && !timedOut && signal == 0 && exitCode == code && !HeapDamage() && !FailedAssertion();
    }

    /** A message with which the C library reports a damaged heap (it then usually aborts). */
    bool HeapDamage() const;

    /** A JUCE assertion failed in the child (the test builds keep them, logged). */
    bool FailedAssertion() const { return output.contains("JUCE Assertion failure"); }

    /** For failure messages: how it ended, and its output. */
    juce::String Describe() const;
};

/** Runs `command` (program first) with `environment` added to this process's, for at most `timeoutMs`. */
ProcessOutcome RunProcess(const juce::StringArray& command, int timeoutMs,
                          const juce::StringPairArray& environment = {});
} // namespace testsupport
