#include "ChildProcessUse.h"

#include <fcntl.h>
#include <map>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace benchmarks
{
ChildUse RunChild(const std::vector<std::string>& command)
{
    std::vector<char*> argv;
    for (const auto& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0)
    {
        // Its output is not the report's.
        if (const int quiet = open("/dev/null", O_WRONLY); quiet >= 0)
            dup2(quiet, STDOUT_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    ChildUse use;
    if (child < 0)
        return use;
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    use.exitedWell = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    use.peakMiB = (double) usage.ru_maxrss / 1024.0;
    use.cpuSeconds = (double) usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + (double) usage.ru_stime.tv_sec +
                     usage.ru_stime.tv_usec / 1e6;
    return use;
}

juce::File TemporaryFolder(const char* purpose)
{
    static std::map<std::string, juce::File> folders;
    auto& folder = folders[purpose];
    if (folder == juce::File())
    {
        folder = juce::File::createTempFile(purpose);
        folder.createDirectory();
    }
    return folder;
}
} // namespace benchmarks
