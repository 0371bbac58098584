/*
 * Starts a program in its own process group with its standard streams on pipes, collects its
 * output on a reader thread, and turns its wait status into a ProcessOutcome. The owner polls with
 * waitpid, while the reader shares only the output string, under a lock. Wait and Stop both clear
 * the whole group before they join the reader, because a surviving descendant could hold the
 * output pipe open and block that join.
 */
#include "ChildProcessRun.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testsupport
{
// Searches the whole output for fragments of the C library's messages, so the same words printed
// by the program itself count too.
bool ProcessOutcome::HeapDamage() const
{
    for (const char* sign : {"munmap_chunk", "double free", "corrupted", "free():", "malloc():", "realloc():"})
        if (output.contains(sign))
            return true;
    return false;
}

// The timeout is tested before the signal: a program killed for being late also carries SIGKILL in
// its status, and the lateness is the useful reason.
juce::String ProcessOutcome::Describe() const
{
    juce::String how;
    if (!started)
        how = "could not be started";
    else if (timedOut)
        how = "did not finish in time and was killed";
    else if (signal != 0)
        how = "was killed by signal " + juce::String(signal) + " (" + juce::String(strsignal(signal)) + ")";
    else
        how = "exited with " + juce::String(exitCode) + (HeapDamage() ? ", reporting a damaged heap" : "") +
              (FailedAssertion() ? ", reporting a failed assertion" : "");
    return "the program " + how + "; its output:\n" + output;
}

// Kept on the heap at a fixed address, since the reader thread holds a plain pointer to it until
// it is joined.
struct BackgroundProcess::State
{
    pid_t child = 0;
    int input = -1; // the writing end of its standard input
    bool started = false, ended = false;
    // As waitpid filled it in; it means something only once `ended` is set.
    int status = 0;
    juce::String command;
    std::string output;
    mutable std::mutex outputLock;
    std::thread reader;

    // Collects the exit status at most once: after that the pid may belong to another process.
    // With WNOHANG waitpid returns 0 for a living child and `ended` stays false; with 0 it blocks
    // until the child ends.
    void Reap(int options)
    {
        if (!started || ended)
            return;
        int got = 0;
        while ((got = waitpid(child, &status, options)) < 0 && errno == EINTR)
        {
        }
        if (got == child)
            ended = true;
    }

    void CloseInput()
    {
        if (input >= 0)
            close(input);
        // Marks it closed, so that a repeated call can't close a descriptor number reused
        // elsewhere.
        input = -1;
    }

    ProcessOutcome Outcome(bool timedOut)
    {
        CloseInput();
        if (reader.joinable())
            reader.join(); // the pipe closes when the program and its children are gone
        ProcessOutcome outcome;
        outcome.started = started;
        outcome.timedOut = timedOut;
        // Exit code and signal exclude each other: exit(3) gives exitCode 3 and signal 0, a
        // SIGKILL leaves exitCode at -1 and gives signal 9.
        if (ended && WIFEXITED(status))
            outcome.exitCode = WEXITSTATUS(status);
        else if (ended && WIFSIGNALED(status))
            outcome.signal = WTERMSIG(status);
        const std::lock_guard<std::mutex> lock(outputLock);
        outcome.output = started ? juce::String::fromUTF8(output.data(), (int) output.size())
                                 : "cannot start " + command + ": " + juce::String(output);
        return outcome;
    }
};

BackgroundProcess::BackgroundProcess(const juce::StringArray& command, const juce::StringPairArray& environment)
    : state(std::make_unique<State>())
{
    if (command.isEmpty())
        return;
    state->command = command[0];

    // These strings own the bytes that argv and envp point into. Both lists are complete before a
    // pointer is taken, as growing a vector moves its strings.
    std::vector<std::string> args, env;
    for (const auto& arg : command)
        args.push_back(arg.toStdString());
    for (char** e = environ; *e != nullptr; ++e)
    {
        const juce::String entry(*e);
        // An inherited variable that the caller also sets is dropped, so the child doesn't get two
        // entries for one name.
        if (!environment.containsKey(entry.upToFirstOccurrenceOf("=", false, false)))
            env.emplace_back(*e);
    }
    for (const auto& key : environment.getAllKeys())
        env.push_back((key + "=" + environment[key]).toStdString());
    std::vector<char*> argv, envp;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int pipeEnds[2], inputEnds[2];
    // Close-on-exec keeps these descriptors out of other programs started meanwhile, which would
    // otherwise hold the pipes open. The copies dup2 makes on the child's standard streams don't
    // inherit the flag.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return;
    if (pipe2(inputEnds, O_CLOEXEC) != 0)
    {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inputEnds[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    // A group of its own, so that stopping it stops what it started too (a virtual X server, a host's helpers).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group numbered like the child's pid, which is what lets kill(-child)
    // reach the whole group.
    posix_spawnattr_setpgroup(&attributes, 0);
    const int spawned = posix_spawnp(&state->child, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The reader sees the end of the output only when every writing end is closed, this process's
    // copy included.
    close(pipeEnds[1]);
    close(inputEnds[0]);
    state->input = inputEnds[1];
    if (spawned != 0)
    {
        close(pipeEnds[0]);
        state->CloseInput();
        // posix_spawnp returns the error number itself instead of setting errno. No reader runs
        // yet, so no lock is needed.
        state->output = std::strerror(spawned);
        return;
    }
    state->started = true;

    // Collected as it comes, so that a program that prints much never blocks on a full pipe.
    state->reader = std::thread(
        [s = state.get(), fd = pipeEnds[0]]
        {
            char buffer[4096];
            for (;;)
            {
                const auto got = read(fd, buffer, sizeof(buffer));
                if (got < 0 && errno == EINTR)
                    continue;
                // 0 means that all writers are gone; an error other than an interruption ends the
                // collecting too.
                if (got <= 0)
                    break;
                // Taken only after read returns, so Output() never waits for the program to print
                // something.
                const std::lock_guard<std::mutex> lock(s->outputLock);
                s->output.append(buffer, (size_t) got);
            }
            close(fd);
        });
}

// Destroying a thread that is still joinable would terminate the tests, so both paths join the
// reader: Stop does it through Outcome, and a program already found ended needs just the join.
// After Wait or Stop nothing is left to do.
BackgroundProcess::~BackgroundProcess()
{
    if (state->started && !state->ended)
        Stop();
    else if (state->reader.joinable())
        state->reader.join();
}

bool BackgroundProcess::Started() const { return state->started; }

// Also collects the exit status when it finds the program ended, so polling it is what moves
// `ended` forward.
bool BackgroundProcess::Running()
{
    state->Reap(WNOHANG);
    return state->started && !state->ended;
}

juce::String BackgroundProcess::Output() const
{
    const std::lock_guard<std::mutex> lock(state->outputLock);
    return juce::String::fromUTF8(state->output.data(), (int) state->output.size());
}

// True only if a single write took the whole text; false as well once the input is closed or if
// the program never started.
bool BackgroundProcess::WriteInput(const juce::String& text)
{
    const auto bytes = text.toStdString();
    return state->input >= 0 && write(state->input, bytes.data(), bytes.size()) == (ssize_t) bytes.size();
}

// Checks every 10 ms until the deadline. A program that never started counts as not running, so
// its failure is reported at once.
ProcessOutcome BackgroundProcess::Wait(int timeoutMs)
{
    state->CloseInput(); // nothing more to read: a program that reads its input to the end may end
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (Running())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
        {
            kill(-state->child, SIGKILL);
            // Blocking is fine here, since SIGKILL can't be caught or ignored.
            state->Reap(0);
            return state->Outcome(true);
        }
        juce::Thread::sleep(10);
    }
    // What it started may still hold the output pipe: they end with it.
    if (state->started)
        kill(-state->child, SIGKILL);
    return state->Outcome(false);
}

ProcessOutcome BackgroundProcess::Stop(int graceMs)
{
    if (Running())
    {
        kill(-state->child, SIGTERM);
        // With graceMs 0 the deadline has already come, so SIGKILL follows SIGTERM without a
        // pause.
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + graceMs;
        while (Running() && juce::Time::getMillisecondCounterHiRes() < deadline)
            juce::Thread::sleep(10);
    }
    // Sent even if the program obeyed SIGTERM, for members of its group that did not.
    if (state->started)
        kill(-state->child, SIGKILL);
    state->Reap(0);
    return state->Outcome(false);
}

ProcessOutcome RunProcess(const juce::StringArray& command, int timeoutMs, const juce::StringPairArray& environment)
{
    BackgroundProcess process(command, environment);
    return process.Wait(timeoutMs);
}
} // namespace testsupport
