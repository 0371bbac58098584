#pragma once

#include <juce_core/juce_core.h>

#include <memory>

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

/**
    A program running in the background, in a process group of its own, its output collected as it
    comes: for hosts and servers a test starts, talks to, and ends.
*/
class BackgroundProcess
{
public:
    /** Starts `command` (program first) with `environment` added to this process's. */
    explicit BackgroundProcess(const juce::StringArray& command, const juce::StringPairArray& environment = {});
    /** Stops the program if it still runs. */
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    bool Started() const;
    /** Whether it has not ended yet. */
    bool Running();
    /** What it printed so far. */
    juce::String Output() const;
    /** Writes to its standard input, which stays open until it is stopped or waited for. */
    bool WriteInput(const juce::String& text);
    /** Closes its standard input and waits at most `timeoutMs` for it to end (then kills its group, and the
        outcome says it timed out). */
    ProcessOutcome Wait(int timeoutMs);
    /** Ends it and everything it started: SIGTERM to its group, SIGKILL after `graceMs`. */
    ProcessOutcome Stop(int graceMs = 5000);

private:
    struct State;
    std::unique_ptr<State> state;
};

/** Runs `command` (program first) with `environment` added to this process's, for at most `timeoutMs`. */
ProcessOutcome RunProcess(const juce::StringArray& command, int timeoutMs,
                          const juce::StringPairArray& environment = {});
} // namespace testsupport
