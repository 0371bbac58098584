// The open file watched on disk: a new version is read only once it rests.
#include "FileWatch.h"

#include <gtest/gtest.h>

TEST(FileWatch, ANewVersionIsReadOnlyOnceItRests)
{
    const auto folder = juce::File::createTempFile("lumivex-watch");
    ASSERT_TRUE(folder.createDirectory());
    const auto file = folder.getChildFile("mix.wav");
    file.replaceWithText("version 1");
    FileWatch watch;
    watch.Watch(file, *FileIdentity::Of(file));
    EXPECT_EQ(watch.Poll(0.0), FileWatch::State::same);
    // Being written: changing while it changes, settled a second after it last changed.
    file.replaceWithText("version 2, half");
    EXPECT_EQ(watch.Poll(10.0), FileWatch::State::changing);
    file.appendText(" and the rest");
    EXPECT_EQ(watch.Poll(10.8), FileWatch::State::changing);
    EXPECT_EQ(watch.Poll(11.5), FileWatch::State::changing) << "the last change was at 10.8";
    EXPECT_EQ(watch.Poll(11.9), FileWatch::State::settled);
    // Gone, and back.
    ASSERT_TRUE(file.deleteFile());
    EXPECT_EQ(watch.Poll(20.0), FileWatch::State::gone);
    file.replaceWithText("version 3");
    EXPECT_EQ(watch.Poll(21.0), FileWatch::State::changing);
    EXPECT_EQ(watch.Poll(22.0), FileWatch::State::settled);

    // What the window says: each change once, a settled file every time (it is to be read), nothing between.
    watch.Watch(file, *FileIdentity::Of(file));
    EXPECT_FALSE(watch.Changed(30.0)) << "the same file, said when it opened";
    file.replaceWithText("version 4");
    EXPECT_EQ(watch.Changed(31.0), FileWatch::State::changing);
    EXPECT_FALSE(watch.Changed(31.5));
    EXPECT_EQ(watch.Changed(32.5), FileWatch::State::settled);
    EXPECT_EQ(watch.Changed(33.0), FileWatch::State::settled);
    folder.deleteRecursively();
}
