#include "ChildProcessUse.h"

#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace benchmarks
{
ChildUse RunChild(const std::vector<std::string>& command)
{
    // Through GNU time, which reports the program's own peak: a child forked or spawned from the benchmark
    // counts the benchmark's pages in its peak until it executes the program (the kernel keeps the high-water
    // mark across exec), while time's child comes from time, which is small.
    const auto report = TemporaryFolder("lumivex-child-use").getChildFile("use.txt");
    std::vector<std::string> words{"/usr/bin/time", "-f", "%M %U %S", "-o", report.getFullPathName().toStdString()};
    words.insert(words.end(), command.begin(), command.end());
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0); // not the report's
    pid_t child = -1;
    const int failed = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ChildUse use;
    if (failed != 0 || child < 0)
        return use;
    int status = 0;
    waitpid(child, &status, 0);
    // time exits with the program's status, and says where a signal ended it.
    const auto fields = juce::StringArray::fromTokens(report.loadFileAsString().trim(), " \n", "");
    use.exitedWell = WIFEXITED(status) && WEXITSTATUS(status) == 0 && fields.size() >= 3;
    if (fields.size() >= 3)
    {
        use.peakMiB = fields[fields.size() - 3].getDoubleValue() / 1024.0;
        use.cpuSeconds = fields[fields.size() - 2].getDoubleValue() + fields[fields.size() - 1].getDoubleValue();
    }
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
