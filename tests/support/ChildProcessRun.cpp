#include "ChildProcessRun.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace testsupport
{
bool ProcessOutcome::HeapDamage() const
{
    for (const char* sign : {"munmap_chunk", "double free", "corrupted", "free():", "malloc():", "realloc():"})
        if (output.contains(sign))
            return true;
    return false;
}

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

ProcessOutcome RunProcess(const juce::StringArray& command, int timeoutMs, const juce::StringPairArray& environment)
{
    ProcessOutcome outcome;
    if (command.isEmpty())
        return outcome;

    std::vector<std::string> args, env;
    for (const auto& arg : command)
        args.push_back(arg.toStdString());
    for (char** e = environ; *e != nullptr; ++e)
    {
        const juce::String entry(*e);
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

    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return outcome;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (spawned != 0)
    {
        close(pipeEnds[0]);
        outcome.output = "cannot start " + command[0] + ": " + juce::String(std::strerror(spawned));
        return outcome;
    }
    outcome.started = true;

    // Read until the child closes its end (or the time is up), then collect its status.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    std::string collected;
    char buffer[4096];
    for (;;)
    {
        const auto left = deadline - juce::Time::getMillisecondCounterHiRes();
        if (left <= 0)
        {
            outcome.timedOut = true;
            kill(child, SIGKILL);
            break;
        }
        pollfd readable{pipeEnds[0], POLLIN, 0};
        const int ready = poll(&readable, 1, (int) juce::jmin(left, 1000.0));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;
        const auto got = read(pipeEnds[0], buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        collected.append(buffer, (size_t) got);
    }
    close(pipeEnds[0]);

    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    if (WIFEXITED(status))
        outcome.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        outcome.signal = WTERMSIG(status);
    outcome.output = juce::String::fromUTF8(collected.data(), (int) collected.size());
    return outcome;
}
} // namespace testsupport
