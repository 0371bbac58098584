// lumivex-host, the project's own VST3 host on the command line: a conventional command line, and the
// layout of a real instance of the built module.
#include "ChildProcessRun.h"

#include <gtest/gtest.h>

namespace
{
// Made a full path, so it means the same bundle whatever folder the child process runs in.
const juce::String bundle = juce::File(LUMIVEX_VST3_BUNDLE).getFullPathName();
} // namespace

TEST(HostTool, ConventionalCommandLineAndTheLayoutOfARealInstance)
{
    struct Case
    {
        juce::StringArray args;
        int exitCode;
        const char* message;
    };
    // Exit code 2 stands for a command line the tool can't use, 1 for a bundle that isn't there, 0
    // for success. The last case is the one that describes a real instance, and its option is
    // written as one word: what follows the first = is itself a name=value pair, speedh=on.
    const Case cases[] = {
        {{"--help"}, 0, "Usage: lumivex-host describe"},
        {{}, 2, "nothing to do"},
        {{"describe"}, 2, "describe needs a bundle"},
        {{"inspect", bundle}, 2, "unknown command inspect"},
        {{"describe", bundle, "more"}, 2, "unexpected argument more"},
        {{"--bogus", "describe", bundle}, 2, "unknown option --bogus"},
        {{"describe", bundle, "--set", "xfade=2"}, 2, "bad value"},
        {{"describe", bundle, "--set", "volume=1"}, 2, "unknown parameter"},
        {{"describe", "/nonexistent.vst3"}, 1, "no plug-in at"},
        {{"describe", bundle, "--set=speedh=on"}, 0, "Inputs:      2 (Stereo), outputs: 2 (Stereo)"},
    };
    for (const auto& c : cases)
    {
        auto args = c.args;
        // The program comes first, ahead of the case's arguments, in a copy because the table is
        // const.
        args.insert(0, LUMIVEX_HOST_TOOL);
        const auto result = testsupport::RunProcess(args, 120000);
        EXPECT_TRUE(result.ExitedWith(c.exitCode)) << args.joinIntoString(" ") << "\n" << result.Describe();
        EXPECT_TRUE(result.output.contains(c.message)) << args.joinIntoString(" ") << "\n" << result.output;
    }
}
