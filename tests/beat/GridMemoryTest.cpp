// The grids the user corrected, kept per file: known by the file's content, one file a grid so that damage
// loses only that grid, bounded in number (the least recently used go), and a former single file moved in.
#include "GridMemory.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class GridMemoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.createDirectory());
        song.replaceWithText(juce::String::repeatedString("audio", 40000));
        other.replaceWithText(juce::String::repeatedString("other", 40000));
    }
    // Clears the grids and any files set aside as damaged too, since the store lies inside the
    // folder.
    void TearDown() override { folder.deleteRecursively(); }

    // Where the memory is expected to keep a file's grid: the content key plus ".grid". Tests use
    // it to reach behind the memory and overwrite what it wrote.
    juce::File GridFile(const juce::File& audio) const
    {
        return store.getChildFile(GridMemory::ContentKey(audio) + ".grid");
    }

    // createTempFile only picks an unused name; SetUp makes the directory. It must stay declared
    // before the files below, which are initialised from it.
    const juce::File folder = juce::File::createTempFile("lumivex-grids");
    const juce::File song = folder.getChildFile("song.wav"), other = folder.getChildFile("other.wav"),
                     store = folder.getChildFile("grids");
    // Values such as 0.37 and 20.7 have no exact binary form, so comparing with == after a reload
    // shows that the numbers are written with enough digits to come back unchanged.
    const TempoMap map = TempoMap::Through({{0.37, 0.0, 0.0}, {10.0, 20.0, 0.0}, {20.7, 42.0, 0.0}});
};
} // namespace

TEST_F(GridMemoryTest, AGridIsKeptByTheFilesContent)
{
    // The bounce is as long as the song (39,999 times five letters, plus five) and differs in one
    // letter near its end, so neither the length nor the opening bytes can tell them apart.
    const auto copy = folder.getChildFile("renamed copy.wav"), bounce = folder.getChildFile("bounce.wav");
    song.copyFileTo(copy);
    bounce.replaceWithText(juce::String::repeatedString("audio", 39999) + "Audio");
    // This memory is gone at the end of the statement, so the next one can know the grid only from
    // the disk.
    GridMemory(store).Remember(GridMemory::ContentKey(song), map, MusicalTime::TimeSignature{6, 8});
    GridMemory memory(store);
    const auto recalled = memory.Recall(GridMemory::ContentKey(song));
    ASSERT_TRUE(recalled);
    EXPECT_EQ(recalled->grid, map) << "exactly as it was, after a restart";
    EXPECT_EQ(recalled->signature, (MusicalTime::TimeSignature{6, 8})) << "with the user's time signature";
    EXPECT_EQ(memory.Recall(GridMemory::ContentKey(copy))->grid, map) << "a renamed copy is the same file";
    EXPECT_FALSE(memory.Recall(GridMemory::ContentKey(bounce))) << "a new bounce is a new file";
    EXPECT_TRUE(GridMemory::ContentKey(folder.getChildFile("missing.wav")).isEmpty());
    // Forgotten under the song's key and looked up under the copy's: both have the same content,
    // hence one grid.
    memory.Forget(GridMemory::ContentKey(song));
    EXPECT_FALSE(GridMemory(store).Recall(GridMemory::ContentKey(copy)));
    memory.Remember(GridMemory::ContentKey(song), map);
    EXPECT_FALSE(GridMemory(store).Recall(GridMemory::ContentKey(song))->signature) << "none was set";
    // A key is a file's name in the folder, and never a path.
    memory.Remember("../escaped", map);
    // Joined to the store unchecked, "../escaped.grid" would land here, one level above it.
    EXPECT_FALSE(folder.getChildFile("escaped.grid").exists());
}

TEST_F(GridMemoryTest, ADamagedGridLosesOnlyItselfAndIsSaidOnce)
{
    const auto key = GridMemory::ContentKey(song);
    // The key is the right one, so the knot's values are the one thing left to refuse.
    const auto grid = [&](const std::string& inside)
    { return "<grid key=\"" + key.toStdString() + "\"><knot " + inside + "/></grid>"; };
    std::string deep = "<grid>";
    for (int i = 0; i < 100; ++i)
        deep += "<a>";
    const struct
    {
        const char* what;
        std::string bytes;
        // A part of the reason in the notice; some stop before the limit's value, so the limit can
        // change without touching the test.
        const char* says;
    } cases[] = {
        {"nested deeper than a grid", deep + "</grid>", "(it is nested more than"},
        // JUCE's XML reader read past its text on these.
        {"bytes that are not UTF-8", "<grid key=\"\xff\xfe\"/>", "(it is not UTF-8 text)"},
        {"not XML", "notes, not a grid", "(it is not a grid)"},
        {"another file's grid", "<grid key=\"12-00ff\"/>", "(it is not the grid of the file its name says)"},
        // A tempo of 1e300 froze the window, a knot at 1e308 was written back as inf.
        {"a tempo of 1e300", grid(R"(seconds="0" beats="0" tempo="1e300")"), "(a value in it is outside"},
        {"a knot at 1e308", grid(R"(seconds="1e308" beats="0" tempo="120")"), "(a value in it is outside"},
        {"not a number", grid(R"(seconds="nan" beats="0" tempo="-3")"), "(a value in it is outside"},
        {"a signature of 0/3",
         "<grid key=\"" + key.toStdString() + R"(" signature="0/3"><knot seconds="0" beats="0" tempo="120"/></grid>)",
         "(a value in it is outside"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        GridMemory(store).Remember(GridMemory::ContentKey(other), map);
        GridMemory(store).Remember(key, map);
        // Written as raw bytes, because one case is not valid text. It must follow Remember, which
        // would otherwise write a good grid over the damage.
        GridFile(song).replaceWithData(c.bytes.data(), c.bytes.size());
        GridMemory memory(store);
        EXPECT_TRUE(memory.TakeNotice().isEmpty()) << "nothing is read before it is wanted";
        EXPECT_FALSE(memory.Recall(key));
        const auto notice = memory.TakeNotice();
        EXPECT_TRUE(notice.startsWith("A corrected grid was damaged ") && notice.contains(c.says)) << notice;
        EXPECT_TRUE(memory.TakeNotice().isEmpty()) << "said once";
        EXPECT_TRUE(GridFile(song).getSiblingFile(GridFile(song).getFileName() + ".damaged").existsAsFile());
        EXPECT_EQ(memory.Recall(GridMemory::ContentKey(other))->grid, map) << "the other file's grid stands";
        memory.Remember(key, map);
        EXPECT_EQ(GridMemory(store).Recall(key)->grid, map) << "a new correction is kept again";
    }
}

TEST_F(GridMemoryTest, TheLeastRecentlyUsedGoFirstPastTheCapacity)
{
    GridMemory memory(store);
    for (int i = 0; i < GridMemory::capacity; ++i)
        memory.Remember("key-" + juce::String(i), map);
    // Recalling counts as use: it moves key-0 behind all the others, which leaves key-1 as the
    // oldest when the next grid exceeds the capacity.
    ASSERT_TRUE(memory.Recall("key-0")); // the first remembered, now the last used
    memory.Remember("key-new", map);
    EXPECT_TRUE(memory.Recall("key-0"));
    EXPECT_FALSE(memory.Recall("key-1")) << "the least recently used went";
    EXPECT_FALSE(store.getChildFile("key-1.grid").exists());
    EXPECT_TRUE(memory.Recall("key-new"));
    // One more than the capacity was written and one file deleted, so the bound holds on disk as
    // well as in memory.
    EXPECT_EQ(store.findChildFiles(juce::File::findFiles, false, "*.grid").size(), GridMemory::capacity);
}

TEST_F(GridMemoryTest, AFormerSingleFileOfGridsIsMovedIn)
{
    const auto former = folder.getChildFile("grids.xml");
    const auto key = GridMemory::ContentKey(song), otherKey = GridMemory::ContentKey(other);
    // One good grid and one with a tempo out of range, to show that a bad entry does not keep its
    // neighbour from being moved.
    former.replaceWithText("<grids><grid key=\"" + key +
                           "\" signature=\"3/4\"><knot seconds=\"0.5\" beats=\"0\" tempo=\"90\"/></grid>"
                           "<grid key=\"" +
                           otherKey + "\"><knot seconds=\"0\" beats=\"0\" tempo=\"1e300\"/></grid></grids>");
    {
        GridMemory memory(store, former);
        // Moving in reports nothing about the bad tempo; that notice comes once its grid is
        // recalled.
        EXPECT_TRUE(memory.TakeNotice().isEmpty());
        const auto recalled = memory.Recall(key);
        ASSERT_TRUE(recalled);
        EXPECT_EQ(recalled->grid, TempoMap::Steady(90.0, 0.5));
        EXPECT_EQ(recalled->signature, (MusicalTime::TimeSignature{3, 4}));
        EXPECT_FALSE(memory.Recall(otherKey)) << "a grid past the limits is not used";
        EXPECT_TRUE(memory.TakeNotice().contains("(a value in it is outside"));
    }
    EXPECT_FALSE(former.exists());
    // With the former file gone, the grid can come only from the store.
    EXPECT_TRUE(GridMemory(store, former).Recall(key));
    // A former file nested deeper than any grids file is set aside whole, and said so.
    former.replaceWithText("<grids>" + juce::String::repeatedString("<a>", 100) + "</grids>");
    GridMemory deep(store, former);
    // Taken before any recall: unlike a single damaged grid, a damaged former file is reported as
    // soon as the memory is constructed.
    const auto notice = deep.TakeNotice();
    EXPECT_TRUE(notice.contains("were damaged (it is nested more than")) << notice;
    EXPECT_TRUE(former.getSiblingFile(former.getFileName() + ".damaged").existsAsFile());
    EXPECT_TRUE(deep.Recall(key)) << "the grids already moved in stand";
}
