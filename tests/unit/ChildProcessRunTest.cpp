// The child-process runner the host, render, validator and DAW tests use: it
// must see every abnormal end, where juce::ChildProcess reports a clean exit.
#include "ChildProcessRun.h"

#include <gtest/gtest.h>

TEST(ChildProcessRun, SeesSignalDeathsAndHeapMessagesThatLookLikeSuccessOtherwise)
{
    const juce::StringArray killedBySignal{"/bin/sh", "-c", "echo before; kill -SEGV $$"};
    // The blind spot: JUCE reports a child killed by a signal as exited with 0.
    juce::ChildProcess juceChild;
    ASSERT_TRUE(juceChild.start(killedBySignal));
    juceChild.readAllProcessOutput();
    juceChild.waitForProcessToFinish(10000);
    EXPECT_EQ(juceChild.getExitCode(), 0u);

    const auto crashed = testsupport::RunProcess(killedBySignal, 10000);
    EXPECT_EQ(crashed.signal, SIGSEGV);
    EXPECT_FALSE(crashed.ExitedWith(0)) << crashed.Describe();
    EXPECT_TRUE(crashed.output.contains("before"));

    struct Case
    {
        const char* script;
        bool clean;
    };
    const Case cases[] = {
        {"echo fine; exit 0", true},
        {"exit 3", false},
        {"echo 'munmap_chunk(): invalid pointer' >&2; exit 0", false},
        {"echo 'free(): double free detected in tcache 2' >&2", false},
        {"kill -ABRT $$", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(testsupport::RunProcess({"/bin/sh", "-c", c.script}, 10000).ExitedWith(0), c.clean) << c.script;

    const auto slow = testsupport::RunProcess({"/bin/sleep", "30"}, 300);
    EXPECT_TRUE(slow.timedOut);
    EXPECT_FALSE(slow.ExitedWith(0));

    juce::StringPairArray environment;
    environment.set("LUMIVEX_PROBE", "seen");
    EXPECT_TRUE(
        testsupport::RunProcess({"/bin/sh", "-c", "echo $LUMIVEX_PROBE"}, 10000, environment).output.contains("seen"));
}
