// The Standalone program's player: its play head against the file position
// (tempo, loops on and off the grid, seeks), bad files, resampling, and the
// effect fed through it.
#include "ListeningStation.h"
#include "PluginProcessor.h"
#include "Signals.h"

#include <gtest/gtest.h>

namespace
{
constexpr double deviceRate = 48000.0;
constexpr int deviceBlock = 480;

class FilePlayerTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File Tone(const char* name, double frequency, double rate, double seconds) const
    {
        return testsupport::WriteWav(folder.getChildFile(name),
                                     testsupport::Sine(frequency, rate, (int) (seconds * rate), 0.5f), rate, 24);
    }

    // Plays `blocks` device blocks; returns the seconds the play head reported for each.
    std::vector<double> Play(FilePlayer& player, int blocks, juce::AudioBuffer<float>* collected = nullptr)
    {
        std::vector<double> reported;
        juce::AudioBuffer<float> block(2, deviceBlock);
        for (int b = 0; b < blocks; ++b)
        {
            player.Next(block, deviceBlock);
            const auto position = *player.getPosition();
            reported.push_back(*position.getTimeInSeconds());
            // The position in quarter notes is always the time at the player's tempo.
            EXPECT_NEAR(*position.getPpqPosition(), *position.getTimeInSeconds() * player.GetTempo() / 60.0, 1e-9);
            if (collected != nullptr)
                for (int c = 0; c < 2; ++c)
                    collected->copyFrom(c, b * deviceBlock, block, c, 0, deviceBlock);
        }
        return reported;
    }

    const juce::File folder = juce::File::createTempFile("lumivex-player");
};
} // namespace

TEST_F(FilePlayerTest, PlayHeadFollowsTheFileAtThePlayersTempo)
{
    FilePlayer player(false);
    player.PrepareToPlay(deviceRate, deviceBlock);
    ASSERT_FALSE(player.Open(Tone("tone.wav", 1000.0, deviceRate, 3.0)));
    player.SetTempo(90.0);
    player.SetTimeSignature(3, 4);
    player.Play();
    const auto reported = Play(player, 50);
    for (size_t b = 0; b < reported.size(); ++b)
        EXPECT_NEAR(reported[b], (double) b * deviceBlock / deviceRate, 1e-9) << b;
    const auto position = *player.getPosition();
    EXPECT_TRUE(position.getIsPlaying());
    EXPECT_EQ(position.getTimeSignature()->numerator, 3);
    EXPECT_EQ(position.getBpm().orFallback(0.0), 90.0);
    // Bar 1 beat 1 at the start; at 90 per minute in 3/4 a bar lasts 2 seconds.
    EXPECT_EQ(player.BarAndBeat(0.0), (std::pair<int, int>{1, 1}));
    EXPECT_EQ(player.BarAndBeat(2.7), (std::pair<int, int>{2, 2}));

    // A seek moves the play head with it; a pause stops it.
    player.Seek(2.0);
    EXPECT_NEAR(Play(player, 1)[0], 2.0, 1e-9);
    player.Pause();
    const auto paused = Play(player, 3);
    EXPECT_EQ(paused[0], paused[2]);
    EXPECT_FALSE(player.getPosition()->getIsPlaying());
}

TEST_F(FilePlayerTest, LoopsWrapOnAndOffTheGrid)
{
    struct Case
    {
        const char* what;
        double start, end;
    };
    // At 120 per minute a "16th" block is 0.125 s: the first range lies on that grid, the second does not.
    const Case cases[] = {{"on the grid", 1.0, 1.5}, {"off the grid", 1.1, 1.37}};
    for (const auto& c : cases)
    {
        FilePlayer player(false);
        player.PrepareToPlay(deviceRate, deviceBlock);
        ASSERT_FALSE(player.Open(Tone("tone.wav", 1000.0, deviceRate, 3.0)));
        player.SetLoopRange(c.start, c.end);
        player.SetLooping(true);
        player.Seek(c.start);
        player.Play();
        const auto reported = Play(player, 200); // two seconds: several turns
        int wraps = 0;
        for (size_t b = 0; b < reported.size(); ++b)
        {
            EXPECT_GE(reported[b], c.start - 1e-9) << c.what;
            EXPECT_LT(reported[b], c.end) << c.what;
            if (b > 0 && reported[b] < reported[b - 1])
            {
                ++wraps;
            }
            else if (b > 0)
            {
                EXPECT_NEAR(reported[b] - reported[b - 1], deviceBlock / deviceRate, 1e-6) << c.what;
            }
        }
        EXPECT_GE(wraps, 3) << c.what;
    }
}

TEST_F(FilePlayerTest, AFileThatCannotBeReadLeavesThePreviousOnePlaying)
{
    FilePlayer player(false);
    player.PrepareToPlay(deviceRate, deviceBlock);
    const auto good = Tone("tone.wav", 1000.0, deviceRate, 3.0);
    ASSERT_FALSE(player.Open(good));
    player.Play();
    Play(player, 10);
    const auto text = folder.getChildFile("notes.wav");
    text.replaceWithText("not audio");
    for (const auto& bad : {text, folder.getChildFile("missing.flac")})
    {
        const auto problem = player.Open(bad);
        ASSERT_TRUE(problem.has_value());
        EXPECT_TRUE(problem->contains(bad.getFileName())) << *problem;
    }
    EXPECT_EQ(player.GetFile(), good);
    const auto reported = Play(player, 2);
    EXPECT_NEAR(reported[1] - reported[0], deviceBlock / deviceRate, 1e-9);
    EXPECT_TRUE(player.IsPlaying());
}

TEST_F(FilePlayerTest, AFileAtAnotherRateIsResampledToTheDevicesRate)
{
    FilePlayer player(false);
    player.PrepareToPlay(deviceRate, deviceBlock);
    ASSERT_FALSE(player.Open(Tone("tone.wav", 1000.0, 44100.0, 3.0)));
    player.Play();
    juce::AudioBuffer<float> out(2, 100 * deviceBlock);
    Play(player, 100, &out); // one second at 48 kHz
    EXPECT_NEAR(player.GetPositionSeconds(), 1.0, 0.001);
    EXPECT_NEAR(testsupport::ZeroCrossingFrequency(out.getReadPointer(0), 4800, 48000, deviceRate), 1000.0, 1.0);
}

TEST_F(FilePlayerTest, TheEffectHearsTheFileAtHalfSpeedOnThePlayersGrid)
{
    LumivexAudioProcessor processor;
    ListeningStation station(processor);
    station.Prepare(deviceRate, deviceBlock);
    testsupport::SetParameter(processor, "speedh", 1.0f);
    testsupport::SetParameter(processor, "bloksize", 0.75f); // "8th": 12000 samples at 120
    ASSERT_FALSE(station.Player().Open(Tone("tone.wav", 2000.0, deviceRate, 4.0)));
    station.Player().Play();

    juce::AudioBuffer<float> out(2, 300 * deviceBlock);
    juce::AudioBuffer<float> device(2, deviceBlock);
    const juce::AudioIODeviceCallbackContext context{};
    for (int b = 0; b < 300; ++b)
    {
        station.audioDeviceIOCallbackWithContext(nullptr, 0, device.getArrayOfWritePointers(), 2, deviceBlock, context);
        for (int c = 0; c < 2; ++c)
            out.copyFrom(c, b * deviceBlock, device, c, 0, deviceBlock);
    }
    // From the third block on (the grid starts at the file's start), the tone an octave down.
    EXPECT_NEAR(testsupport::ZeroCrossingFrequency(out.getReadPointer(0), 2 * 12000 + 600, 3 * 12000 - 600, deviceRate),
                1000.0, 2.0);
    EXPECT_GT(station.OutputMeter().Take().rms, 0.1f);
    EXPECT_GT(station.InputMeter().Take().peak, 0.45f);
}
