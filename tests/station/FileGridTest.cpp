// The open file's grid: found when the file opens, corrected as in DJ programs, kept per file, and the
// command line's tempo and downbeat above everything.
#include "FileGrid.h"
#include "DrumPattern.h"
#include "Signals.h"

#include <gtest/gtest.h>

namespace
{
class FileGridTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }

    /** Drums at `tempo` with bar 1 after `leadIn` seconds of silence. */
    juce::File Drums(const char* name, double tempo, double leadIn, double endTempo = 0.0, int bars = 12) const
    {
        testsupport::DrumPattern pattern;
        pattern.startTempo = tempo;
        pattern.endTempo = endTempo > 0.0 ? endTempo : tempo;
        pattern.bars = bars;
        pattern.leadInSeconds = leadIn;
        return testsupport::WriteDrums(folder.getChildFile(name), pattern, 24, 1);
    }

    FileGrid MakeGrid()
    {
        return FileGrid(memory,
                        [this](const TempoMap& grid, MusicalTime::TimeSignature signature)
                        {
                            applied.push_back(grid);
                            signatures.push_back(signature);
                        });
    }

    const juce::File folder = juce::File::createTempFile("lumivex-file-grid");
    GridMemory memory{folder.getChildFile("grids")};
    std::vector<TempoMap> applied;                      // every grid handed to the station, in order
    std::vector<MusicalTime::TimeSignature> signatures; // and its time signature
};
} // namespace

TEST_F(FileGridTest, TheBeatIsFoundOnAThreadOfItsOwnAndHandedOn)
{
    const auto song = Drums("song.wav", 128.0, 0.37);
    auto grid = MakeGrid();
    grid.Open(song);
    EXPECT_EQ(grid.GetSource(), FileGrid::Source::none) << "until it is found";
    std::vector<double> progress;
    for (int waited = 0; waited < 60000 && !grid.Settled(); waited += 10)
    {
        if (const auto p = grid.Progress())
            progress.push_back(*p);
        grid.Poll();
        juce::Thread::sleep(10);
    }
    ASSERT_TRUE(grid.Settled());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(grid.GetSource(), FileGrid::Source::found);
    EXPECT_EQ(grid.Describe(), "128.0 (found)");
    EXPECT_NEAR(grid.Grid().Origin(), 0.37, 0.01);
    EXPECT_FALSE(grid.IsMoving());
    ASSERT_FALSE(applied.empty());
    EXPECT_EQ(applied.back(), grid.Grid());
    EXPECT_TRUE(grid.Status().contains("Found 128.0")) << grid.Status();

    // Another file opened while one is analysed stops that analysis; the new one's beat is found.
    grid.Open(song);
    grid.Open(Drums("other.wav", 100.0, 0.0));
    for (int waited = 0; waited < 60000 && !grid.Settled(); waited += 10)
    {
        grid.Poll();
        juce::Thread::sleep(10);
    }
    EXPECT_EQ(grid.Describe(), "100.0 (found)");
}

TEST_F(FileGridTest, CorrectionsAreTheUsersAndKeptForTheFileWhateverItsName)
{
    const auto song = Drums("song.wav", 128.0, 0.37);
    {
        auto grid = MakeGrid();
        grid.OpenAndWait(song);
        grid.Halve();
        EXPECT_EQ(grid.Describe(), "64.0 (yours)");
        grid.Nudge(0.010);
        EXPECT_NEAR(grid.Grid().Origin(), 0.38, 0.011);
    }
    const auto corrected = applied.back();
    ASSERT_TRUE(song.copyFileTo(folder.getChildFile("copy with another name.wav")));
    auto grid = MakeGrid();
    grid.OpenAndWait(folder.getChildFile("copy with another name.wav"));
    EXPECT_EQ(grid.GetSource(), FileGrid::Source::yours);
    EXPECT_EQ(grid.Grid(), corrected) << "the grid as it was left";
    // A new bounce is a new file: its beat is found again.
    grid.OpenAndWait(Drums("bounce.wav", 128.0, 0.5));
    EXPECT_EQ(grid.Describe(), "128.0 (found)");
}

TEST_F(FileGridTest, EachCorrectionDoesWhatItSays)
{
    auto grid = MakeGrid();
    grid.OpenAndWait(Drums("song.wav", 120.0, 0.25));
    ASSERT_EQ(grid.Describe(), "120.0 (found)");
    const double origin = grid.Grid().Origin(), found = grid.Grid().TempoAt(0.0);

    grid.Double();
    EXPECT_EQ(grid.Grid().TempoAt(0.0), 2.0 * found);
    grid.Halve();
    EXPECT_EQ(grid.Grid().TempoAt(0.0), found);
    EXPECT_DOUBLE_EQ(grid.Grid().Origin(), origin);
    // The bar lines a beat later and back; the beats stay where they are.
    grid.NudgeBeats(1);
    EXPECT_NEAR(grid.Grid().Origin(), origin + 60.0 / found, 1e-9);
    grid.NudgeBeats(-1);
    EXPECT_NEAR(grid.Grid().Origin(), origin, 1e-9);
    // Bar 1 at the play head: the nearest beat goes there exactly.
    grid.BarOneAt(3.3);
    EXPECT_DOUBLE_EQ(grid.Grid().Origin(), 3.3);
    EXPECT_EQ(grid.Grid().TempoAt(0.0), found);
    // Typed, and tapped: four taps half a second apart are 120; after a pause the taps count anew.
    EXPECT_TRUE(grid.SetTempo(97.0));
    EXPECT_EQ(grid.Describe(), "97.0 (yours)");
    EXPECT_FALSE(grid.SetTempo(0.5)) << "outside the limits";
    for (const double t : {10.0, 10.4, 10.8, 11.2})
        grid.Tap(t);
    EXPECT_NEAR(grid.Grid().TempoAt(0.0), 150.0, 1e-9);
    for (const double t : {20.0, 20.5, 21.0})
        grid.Tap(t);
    EXPECT_NEAR(grid.Grid().TempoAt(0.0), 120.0, 1e-9);
    // Halving or doubling past the limits is refused.
    grid.SetTempo(600.0);
    grid.Double();
    EXPECT_EQ(grid.Grid().TempoAt(0.0), 600.0);
}

TEST_F(FileGridTest, AMovingTempoGetsAMapAndTheUserCanSwitch)
{
    auto grid = MakeGrid();
    grid.OpenAndWait(Drums("ramp.wav", 100.0, 0.5, 120.0, 24));
    EXPECT_TRUE(grid.IsMoving());
    EXPECT_TRUE(grid.CanMove());
    EXPECT_EQ(grid.GetSource(), FileGrid::Source::found);
    grid.SetMoving(false);
    EXPECT_FALSE(grid.IsMoving());
    EXPECT_EQ(grid.GetSource(), FileGrid::Source::yours);
    grid.SetMoving(true);
    EXPECT_TRUE(grid.IsMoving());
}

TEST_F(FileGridTest, TheCommandLineWinsOverEverything)
{
    const auto song = Drums("song.wav", 128.0, 0.37);
    {
        // A correction remembered for the file...
        auto grid = MakeGrid();
        grid.OpenAndWait(song);
        grid.SetTempo(64.0);
    }
    auto grid = MakeGrid();
    // ...gives way to --bpm, bar 1 staying where it was found; to --downbeat, the tempo as remembered; and
    // to both.
    grid.OpenAndWait(song, {100.0, std::nullopt, std::nullopt});
    EXPECT_EQ(grid.Describe(), "100.0 (yours)");
    EXPECT_NEAR(grid.Grid().Origin(), 0.37, 0.011);
    grid.OpenAndWait(song, {std::nullopt, 1.25, std::nullopt});
    EXPECT_EQ(grid.Grid().TempoAt(0.0), 64.0);
    EXPECT_DOUBLE_EQ(grid.Grid().Origin(), 1.25);
    grid.OpenAndWait(song, {90.0, 0.5, std::nullopt});
    EXPECT_EQ(grid.Grid(), TempoMap::Steady(90.0, 0.5));
    // --time-signature above the signature found.
    grid.OpenAndWait(song, {std::nullopt, std::nullopt, MusicalTime::TimeSignature{6, 8}});
    EXPECT_EQ(grid.Signature(), (MusicalTime::TimeSignature{6, 8}));
    EXPECT_EQ(signatures.back(), (MusicalTime::TimeSignature{6, 8}));
}

TEST_F(FileGridTest, TheMetreFoundCountsTheBeatsAndTheUsersSignatureIsKeptForTheFile)
{
    const auto six = juce::File(LUMIVEX_TEST_DATA).getChildFile("beat/afrocuban-144.ogg");
    {
        auto grid = MakeGrid();
        grid.OpenAndWait(six);
        ASSERT_EQ(grid.Signature(), (MusicalTime::TimeSignature{6, 8})) << grid.Status();
        EXPECT_TRUE(grid.Status().contains("in 6/8")) << grid.Status();
        EXPECT_EQ(signatures.back(), (MusicalTime::TimeSignature{6, 8})) << "handed to the station";
        // A beat of 6/8 is a dotted quarter: the bar lines a beat later move by 1.5 quarter notes, and bar 1
        // at the play head goes to the nearest dotted quarter.
        const double origin = grid.Grid().Origin(), quarter = 60.0 / grid.Grid().TempoAt(origin);
        grid.NudgeBeats(1);
        EXPECT_NEAR(grid.Grid().Origin(), origin + 1.5 * quarter, 1e-6);
        grid.NudgeBeats(-1);
        grid.BarOneAt(origin + 1.4 * quarter);
        EXPECT_NEAR(grid.Grid().Origin(), origin + 1.4 * quarter, 1e-9);
        EXPECT_NEAR(grid.Grid().BeatAt(origin - 0.1 * quarter), -1.5, 1e-6) << "the dotted quarter moved there";
        // The user's 3/4 is the file's from now on.
        grid.SetSignature({3, 4});
        EXPECT_EQ(grid.GetSource(), FileGrid::Source::yours);
        EXPECT_EQ(signatures.back(), (MusicalTime::TimeSignature{3, 4}));
    }
    auto grid = MakeGrid();
    grid.OpenAndWait(six);
    EXPECT_EQ(grid.Signature(), (MusicalTime::TimeSignature{3, 4})) << "remembered with the grid";
}

TEST_F(FileGridTest, AnUnsureAnalysisSaysSoAndItsNextReadingIsOneKeyAway)
{
    auto grid = MakeGrid();
    grid.OpenAndWait(juce::File(LUMIVEX_TEST_DATA).getChildFile("beat/charleston-192.ogg"));
    ASSERT_TRUE(grid.Unsure());
    EXPECT_TRUE(grid.Status().startsWith("Unsure: check the grid (N: twice the tempo)")) << grid.Status();
    const double found = grid.Grid().MeanTempo();
    grid.NextReading();
    EXPECT_NEAR(grid.Grid().MeanTempo(), 2.0 * found, 0.5);
    EXPECT_EQ(grid.GetSource(), FileGrid::Source::yours);
    // After the last reading, the one found first again.
    for (int i = 0; i < 4 && std::abs(grid.Grid().MeanTempo() - found) > 0.01; ++i)
        grid.NextReading();
    EXPECT_NEAR(grid.Grid().MeanTempo(), found, 0.01);
}

TEST_F(FileGridTest, WithoutABeatTheGridRunsFromTheFilesStart)
{
    auto grid = FileGrid(
        memory, [](const TempoMap&, MusicalTime::TimeSignature) {}, 93.0, MusicalTime::TimeSignature{3, 4});
    grid.OpenAndWait(testsupport::WriteWav(folder.getChildFile("tone.wav"),
                                           testsupport::Sine(440.0, 44100.0, 44100 * 6, 0.3f), 44100.0, 16));
    EXPECT_EQ(grid.Signature(), (MusicalTime::TimeSignature{3, 4})) << "the signature last used";
    EXPECT_EQ(grid.Grid(), TempoMap::Steady(93.0, 0.0));
    EXPECT_EQ(grid.GetSource(), FileGrid::Source::none);
    EXPECT_EQ(grid.Describe(), "93.0");
    EXPECT_FALSE(grid.CanMove());
    EXPECT_TRUE(grid.Status().contains("No beat found")) << grid.Status();
    // An unreadable file says why.
    grid.OpenAndWait(folder.getChildFile("missing.wav"));
    EXPECT_TRUE(grid.Status().contains("Cannot open")) << grid.Status();
}

TEST_F(FileGridTest, ANewBounceOverTheFileKeepsTheGridAndTheUsersCorrectionFollowsIt)
{
    const auto song = Drums("song.wav", 128.0, 0.37);
    auto grid = MakeGrid();
    grid.OpenAndWait(song);
    grid.NudgeBeats(1);
    const auto corrected = grid.Grid();
    // The new bounce over it: another mix of the same song.
    ASSERT_TRUE(Drums("bounce.wav", 128.0, 0.37, 0.0, 14).moveFileTo(song));
    grid.Reloaded(song);
    for (int waited = 0; waited < 60000 && !grid.Settled(); waited += 10)
    {
        grid.Poll();
        juce::Thread::sleep(10);
    }
    EXPECT_EQ(grid.Grid(), corrected);
    EXPECT_EQ(grid.GetSource(), FileGrid::Source::yours);
    EXPECT_TRUE(grid.CanMove()) << "the beats found before stand";
    // Opened anew later, the new bounce has the user's grid.
    auto later = MakeGrid();
    later.OpenAndWait(song);
    EXPECT_EQ(later.Grid(), corrected);
}
