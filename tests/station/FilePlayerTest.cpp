// The Standalone program's player: its play head against the file position
// (tempo, loops, seeks), seamless loop turns and loop edits, the end of the
// file, bad and truncated files, and the resampler's response.
#include "FilePlayer.h"
#include "Signals.h"
#include "SndfileReader.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>
#include <sndfile.h>

#include <cmath>
#include <functional>

namespace
{
constexpr double deviceRate = 48000.0;
constexpr int deviceBlock = 480;
// The player's fades at 48 kHz (5 ms): a start fades in, a seek, a pause or a new file fades out first.
constexpr int fadeFrames = 240;

class FilePlayerTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File Tone(const char* name, double frequency, double rate, double seconds, int bits = 24) const
    {
        return testsupport::WriteWav(folder.getChildFile(name),
                                     testsupport::Sine(frequency, rate, (int) (seconds * rate), 0.5f), rate, bits);
    }

    // A file whose every sample is different (a slow ramp plus a tone), read back as the player must play it.
    juce::File Ramp(const char* name, double rate, double seconds, juce::AudioBuffer<float>& content) const
    {
        const int n = (int) (seconds * rate);
        content.setSize(2, n);
        for (int i = 0; i < n; ++i)
        {
            const float x = 0.8f * (float) i / (float) n - 0.4f + 0.1f * (float) std::sin(0.05 * i);
            content.setSample(0, i, x);
            content.setSample(1, i, -x);
        }
        return testsupport::WriteWav(folder.getChildFile(name), content, rate, 32);
    }

    // Plays `blocks` device blocks, reading ahead between them as the reading thread would;
    // returns the seconds the play head reported for each, and collects the audio if asked.
    std::vector<double> Play(FilePlayer& player, int blocks, juce::AudioBuffer<float>* collected = nullptr,
                             int block = deviceBlock)
    {
        std::vector<double> reported;
        juce::AudioBuffer<float> buffer(2, block);
        for (int b = 0; b < blocks; ++b)
        {
            player.Service();
            player.Next(buffer, block);
            const auto position = *player.Clock().getPosition();
            reported.push_back(*position.getTimeInSeconds());
            // The position in quarter notes is always the time at the player's tempo.
            EXPECT_NEAR(*position.getPpqPosition(), *position.getTimeInSeconds() * player.Clock().GetTempo() / 60.0,
                        1e-9);
            if (collected != nullptr)
                testsupport::Append(*collected, buffer, block);
        }
        return reported;
    }

    const juce::File folder = juce::File::createTempFile("lumivex-player");
};

// Level of a sine in dB relative to full scale, from the RMS of the middle of the signal.
double Level(const juce::AudioBuffer<float>& audio, int from, int to)
{
    return 20.0 * std::log10(testsupport::Rms(audio.getReadPointer(0), from, to) * std::sqrt(2.0));
}

// The strongest component further than `guard` bins from `frequency`, in dB relative to the tone, from
// an FFT under a seven-term Blackman-Harris window (sidelobes below -180 dB, main lobe 7 bins wide).
double WorstSpur(const juce::AudioBuffer<float>& audio, int from, double rate, double frequency)
{
    constexpr int order = 15, size = 1 << order, guard = 16;
    constexpr double a[] = {0.27105140069342, 0.43329793923448, 0.21812299954311, 0.06592544638803,
                            0.01081174209837, 0.00077658482522, 0.00001388721735};
    std::vector<float> data(2 * size, 0.0f);
    for (int i = 0; i < size; ++i)
    {
        const double t = (double) i / size * juce::MathConstants<double>::twoPi;
        double w = 0.0;
        for (int k = 0; k < 7; ++k)
            w += (k % 2 == 0 ? a[k] : -a[k]) * std::cos(k * t);
        data[(size_t) i] = (float) (audio.getSample(0, from + i) * w);
    }
    juce::dsp::FFT(order).performFrequencyOnlyForwardTransform(data.data());
    const int toneBin = (int) std::lround(frequency / rate * size);
    float tone = 0.0f, spur = 0.0f;
    for (int bin = 1; bin < size / 2; ++bin)
    {
        if (std::abs(bin - toneBin) <= guard)
            tone = juce::jmax(tone, data[(size_t) bin]);
        else
            spur = juce::jmax(spur, data[(size_t) bin]);
    }
    return 20.0 * std::log10(juce::jmax(1e-30f, spur) / tone);
}
} // namespace

TEST_F(FilePlayerTest, PlayHeadFollowsTheFileAtThePlayersTempo)
{
    FilePlayer player(false);
    player.PrepareToPlay(deviceRate, deviceBlock);
    ASSERT_FALSE(player.Open(Tone("tone.wav", 1000.0, deviceRate, 3.0)));
    player.Clock().SetGrid(TempoMap::Steady(90.0, 0.0));
    player.Clock().SetTimeSignature({3, 4});
    player.Play();
    const auto reported = Play(player, 50);
    for (size_t b = 0; b < reported.size(); ++b)
        EXPECT_NEAR(reported[b], (double) b * deviceBlock / deviceRate, 1e-9) << b;
    const auto position = *player.Clock().getPosition();
    EXPECT_TRUE(position.getIsPlaying());
    EXPECT_EQ(position.getTimeSignature()->numerator, 3);
    EXPECT_EQ(position.getBpm().orFallback(0.0), 90.0);
    // Bar 1 beat 1 at the start; at 90 per minute in 3/4 a bar lasts 2 seconds.
    EXPECT_EQ(player.Clock().BarAndBeat(0.0), (std::pair<juce::int64, int>{1, 1}));
    EXPECT_EQ(player.Clock().BarAndBeat(2.7), (std::pair<juce::int64, int>{2, 2}));

    // A seek moves the play head with it (after a block that fades out what played); a pause stops it,
    // and the play head says so.
    player.Seek(2.0);
    EXPECT_NEAR(Play(player, 2)[1], 2.0, 1e-9);
    player.Pause();
    const auto paused = Play(player, 3);
    EXPECT_EQ(paused[0], paused[2]);
    EXPECT_FALSE(player.Clock().getPosition()->getIsPlaying());

    // A signature outside the shared rules is refused.
    player.Clock().SetTimeSignature({99, 4});
    EXPECT_EQ(player.Clock().GetTimeSignature(), (MusicalTime::TimeSignature{3, 4}));
}

TEST_F(FilePlayerTest, LoopTurnsAreSeamlessAndExactOnAndOffTheGrid)
{
    struct Case
    {
        const char* what;
        double start, end;
    };
    // At 120 per minute a "16th" block is 0.125 s: the first range lies on that grid, the others do not
    // (the last is shorter than the loop's start buffer).
    const Case cases[] = {{"on the grid", 1.0, 1.5}, {"off the grid", 1.1, 1.37}, {"short", 0.5003, 0.52}};
    juce::AudioBuffer<float> content;
    const auto file = Ramp("ramp.wav", deviceRate, 3.0, content);
    for (const auto& c : cases)
    {
        FilePlayer player(false);
        player.PrepareToPlay(deviceRate, deviceBlock);
        ASSERT_FALSE(player.Open(file));
        player.SetLoopRange(c.start, c.end);
        player.SetLooping(true);
        player.Seek(c.start);
        player.Play();
        juce::AudioBuffer<float> out(2, 0);
        const auto reported = Play(player, 200, &out); // two seconds: several turns
        // The loop lies on the file's samples.
        const double start = player.GetLoopStart(), end = player.GetLoopEnd();
        EXPECT_NEAR(start, c.start, 0.5 / deviceRate);
        EXPECT_NEAR(end, c.end, 0.5 / deviceRate);
        int wraps = 0;
        for (size_t b = 0; b < reported.size(); ++b)
        {
            EXPECT_GE(reported[b], start) << c.what;
            EXPECT_LT(reported[b], end) << c.what;
            wraps += b > 0 && reported[b] < reported[b - 1] ? 1 : 0;
        }
        EXPECT_GE(wraps, 3) << c.what;

        // Every frame is the file's own sample at the loop's position: no gap, no repeat, no click (past
        // the start's fade-in; loop turns are not faded).
        const auto first = (int) std::llround(start * deviceRate);
        const auto loopFrames = (int) std::llround((end - start) * deviceRate);
        int wrong = 0;
        for (int i = fadeFrames; i < out.getNumSamples(); ++i)
        {
            const int source = first + i % loopFrames;
            wrong += !juce::exactlyEqual(out.getSample(0, i), content.getSample(0, source)) ? 1 : 0;
            wrong += !juce::exactlyEqual(out.getSample(1, i), content.getSample(1, source)) ? 1 : 0;
        }
        EXPECT_EQ(wrong, 0) << c.what;
        EXPECT_EQ(player.GetUnderruns(), 0) << c.what;
    }
}

TEST_F(FilePlayerTest, LoopEditsWhilePlayingAreSeamless)
{
    juce::AudioBuffer<float> content;
    const auto file = Ramp("ramp.wav", deviceRate, 6.0, content);
    FilePlayer player(false);
    player.PrepareToPlay(deviceRate, deviceBlock);
    ASSERT_FALSE(player.Open(file));
    player.Play();
    Play(player, 50); // 0.5 s in

    // A loop dragged out around the play position, then moved ahead of it, then moved behind it: each
    // takes effect at once, the play head jumps into a loop it is outside of (after a block that fades out
    // what played), and no block goes silent.
    struct Edit
    {
        double start, end;
        bool jumpsIn;
    };
    const Edit edits[] = {{0.25, 1.0, false}, {2.0, 2.5, true}, {0.3, 0.6, true}, {0.3, 0.45, false}};
    for (const auto& edit : edits)
    {
        player.SetLoopRange(edit.start, edit.end);
        player.SetLooping(true);
        juce::AudioBuffer<float> out(2, 0);
        const auto reported = Play(player, 40, &out);
        if (edit.jumpsIn)
        {
            EXPECT_NEAR(reported[1], edit.start, 1e-9);
        }
        for (int b = 0; b < 40; ++b)
            EXPECT_GT(testsupport::Peak(out.getReadPointer(0), b * deviceBlock, (b + 1) * deviceBlock), 0.0f)
                << edit.start << " block " << b;
        for (size_t b = edit.jumpsIn ? 1 : 0; b < reported.size(); ++b)
            EXPECT_TRUE(reported[b] >= edit.start - 1e-9 && reported[b] < edit.end)
                << edit.start << ": " << reported[b];
    }
    EXPECT_EQ(player.GetUnderruns(), 0);

    // Looping off: on through the old loop's end.
    player.SetLooping(false);
    const auto on = Play(player, 60);
    EXPECT_GT(on.back(), 0.45);
}

TEST_F(FilePlayerTest, TheEndOfTheFileStopsPlaybackAndPlayStartsAgain)
{
    FilePlayer player(false);
    player.PrepareToPlay(deviceRate, deviceBlock);
    ASSERT_FALSE(player.Open(Tone("short.wav", 1000.0, deviceRate, 0.5)));
    player.Play();
    juce::AudioBuffer<float> out(2, 0);
    Play(player, 60, &out); // 0.6 s: past the end
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_TRUE(player.IsAtEnd());
    EXPECT_NEAR(player.GetPositionSeconds(), 0.5, 1e-9);
    EXPECT_FALSE(player.Clock().getPosition()->getIsPlaying());
    // The file to its last sample, then silence.
    EXPECT_GT(testsupport::Peak(out.getReadPointer(0), 23500, 24000), 0.4f);
    EXPECT_EQ(testsupport::Peak(out.getReadPointer(0), 24000, out.getNumSamples()), 0.0f);

    // Play at the end starts from the beginning (after one block in which the reading starts over).
    player.Play();
    EXPECT_TRUE(player.IsPlaying());
    const auto again = Play(player, 3);
    EXPECT_EQ(again[0], 0.0);
    EXPECT_EQ(again[1], 0.0);
    EXPECT_NEAR(again[2], deviceBlock / deviceRate, 1e-9);
    EXPECT_TRUE(player.Clock().getPosition()->getIsPlaying());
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

TEST_F(FilePlayerTest, ATruncatedFileOpensWithAWarningAndPlaysWhatItHolds)
{
    const auto whole = Tone("whole.wav", 1000.0, deviceRate, 2.0, 16);
    const auto cut = folder.getChildFile("cut.wav");
    juce::MemoryBlock bytes;
    ASSERT_TRUE(whole.loadFileAsData(bytes));
    const size_t header = bytes.getSize() - 2 * 2 * 96000;
    bytes.setSize(header + 2 * 2 * 24000); // a quarter of the data: 0.5 s of 2 s
    ASSERT_TRUE(cut.replaceWithData(bytes.getData(), bytes.getSize()));

    FilePlayer player(false);
    player.PrepareToPlay(deviceRate, deviceBlock);
    ASSERT_FALSE(player.Open(cut));
    EXPECT_TRUE(player.GetWarning().contains("truncated (24000 of 96000 samples)")) << player.GetWarning();
    EXPECT_NEAR(player.GetLengthSeconds(), 0.5, 1e-9);
    player.Play();
    Play(player, 60);
    EXPECT_TRUE(player.IsAtEnd());

    ASSERT_FALSE(player.Open(whole));
    EXPECT_TRUE(player.GetWarning().isEmpty());
}

TEST_F(FilePlayerTest, OpeningAFileWhilePlayingPlaysItFromItsStart)
{
    FilePlayer player(false);
    player.PrepareToPlay(deviceRate, deviceBlock);
    ASSERT_FALSE(player.Open(Tone("first.wav", 1000.0, deviceRate, 3.0)));
    player.Play();
    Play(player, 100);
    ASSERT_FALSE(player.Open(Tone("second.wav", 3000.0, 44100.0, 2.0)));
    juce::AudioBuffer<float> out(2, 0);
    const auto reported = Play(player, 50, &out);
    EXPECT_NEAR(reported[1], 0.0, 1e-9) << "after a block that fades out the first file";
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_NEAR(testsupport::ZeroCrossingFrequency(out.getReadPointer(0), 4800, 24000, deviceRate), 3000.0, 1.0);
    player.CollectGarbage();
}

TEST_F(FilePlayerTest, AChangeOfDeviceRateKeepsThePlace)
{
    FilePlayer player(false);
    player.PrepareToPlay(deviceRate, deviceBlock);
    ASSERT_FALSE(player.Open(Tone("tone.wav", 1000.0, 44100.0, 3.0)));
    EXPECT_TRUE(player.IsResampled());
    player.Play();
    Play(player, 100); // 1 s
    player.PrepareToPlay(44100.0, 441);
    EXPECT_FALSE(player.IsResampled()) << "the file plays at its own rate";
    juce::AudioBuffer<float> out(2, 0);
    const auto reported = Play(player, 50, &out, 441);
    EXPECT_NEAR(reported[0], 1.0, 1e-3);
    EXPECT_NEAR(testsupport::ZeroCrossingFrequency(out.getReadPointer(0), 0, out.getNumSamples(), 44100.0), 1000.0,
                0.5);
}

TEST_F(FilePlayerTest, ResamplingKeepsTheTrebleFlatAndClean)
{
    struct Ratio
    {
        double file, device;
    };
    for (const auto ratio : {Ratio{48000.0, 44100.0}, Ratio{44100.0, 48000.0}})
    {
        FilePlayer player(false);
        const int block = 512;
        player.PrepareToPlay(ratio.device, block);
        // Flat within 0.01 dB up to 20 kHz, and images or aliases below -140 dB: what the README promises.
        for (const double frequency : {1000.0, 5000.0, 10000.0, 15000.0, 18000.0, 20000.0})
        {
            const auto name = juce::String(frequency) + "-" + juce::String(ratio.file) + ".wav";
            ASSERT_FALSE(player.Open(testsupport::WriteWav(
                folder.getChildFile(name), testsupport::Sine(frequency, ratio.file, (int) ratio.file, 0.5f), ratio.file,
                32)));
            player.Play();
            juce::AudioBuffer<float> out(2, 0);
            Play(player, (int) (0.9 * ratio.device) / block, &out, block);
            const int from = (int) (0.1 * ratio.device), to = out.getNumSamples() - 1000;
            const double level = Level(out, from, to) - 20.0 * std::log10(0.5);
            EXPECT_NEAR(level, 0.0, 0.01) << frequency << " Hz, " << ratio.file << " -> " << ratio.device;
            const double spur = WorstSpur(out, from, ratio.device, frequency);
            EXPECT_LT(spur, -140.0) << frequency << " Hz, " << ratio.file << " -> " << ratio.device;
            RecordProperty(
                (juce::String(ratio.file) + "->" + juce::String(ratio.device) + " " + juce::String(frequency) + " Hz")
                    .toStdString(),
                (juce::String(level, 4) + " dB, spur " + juce::String(spur, 1) + " dB").toStdString());
        }
    }
}

TEST_F(FilePlayerTest, ContentAboveTheDevicesNyquistFrequencyIsRemoved)
{
    // 23 kHz in a 48 kHz file cannot be played at 44.1 kHz: it must vanish, not fold down to 21.1 kHz.
    FilePlayer player(false);
    player.PrepareToPlay(44100.0, 441);
    ASSERT_FALSE(player.Open(testsupport::WriteWav(folder.getChildFile("23k.wav"),
                                                   testsupport::Sine(23000.0, 48000.0, 48000, 0.5f), 48000.0, 32)));
    player.Play();
    juce::AudioBuffer<float> out(2, 0);
    Play(player, 90, &out, 441);
    EXPECT_LT(20.0 * std::log10(juce::jmax(1e-12f, testsupport::Peak(out.getReadPointer(0), 4410, 39690))), -100.0);
}

TEST_F(FilePlayerTest, ResampledLoopTurnsRepeatTheSameAudio)
{
    // At another rate a loop turn starts the resampler over at the loop's start, after a pre-roll: every
    // turn gives the same frames as a plain start there, and they join without a gap, across the end of
    // the loop's start buffer too.
    juce::AudioBuffer<float> content;
    const auto file = Ramp("ramp.wav", 44100.0, 3.0, content);
    FilePlayer player(false);
    player.PrepareToPlay(deviceRate, deviceBlock);
    ASSERT_FALSE(player.Open(file));
    player.SetLoopRange(1.0, 1.4);
    player.SetLooping(true);
    player.Seek(1.0);
    player.Play();
    juce::AudioBuffer<float> looped(2, 0);
    Play(player, 150, &looped);
    EXPECT_EQ(player.GetUnderruns(), 0);

    player.SetLooping(false);
    player.Seek(1.0);
    Play(player, 2); // the loop fades out, then the reading starts over
    juce::AudioBuffer<float> straight(2, 0);
    Play(player, 60, &straight);

    // Each turn against the plain start, past the fade-in each start has.
    const auto turn = (int) std::llround(0.4 * deviceRate);
    int different = 0;
    for (int i = 0; i < 3 * turn; ++i)
        if (i % turn >= fadeFrames)
            different += !juce::exactlyEqual(looped.getSample(0, i), straight.getSample(0, i % turn)) ? 1 : 0;
    EXPECT_EQ(different, 0);
}

TEST_F(FilePlayerTest, SeeksPausesStartsJumpsAndNewFilesFadeInsteadOfClicking)
{
    // A loud low tone: its own largest step from one sample to the next is small, and any cut between two
    // of its samples far larger.
    constexpr double frequency = 220.0;
    constexpr float amplitude = 0.8f;
    const auto tone = testsupport::WriteWav(
        folder.getChildFile("low.wav"), testsupport::Sine(frequency, deviceRate, 4 * 48000, amplitude), deviceRate, 32);
    const auto other = testsupport::WriteWav(
        folder.getChildFile("other.wav"), testsupport::Sine(330.0, deviceRate, 2 * 48000, amplitude), deviceRate, 32);
    FilePlayer player(false);
    player.PrepareToPlay(deviceRate, deviceBlock);
    ASSERT_FALSE(player.Open(tone));
    juce::AudioBuffer<float> out(2, 0);
    struct Step
    {
        const char* what;
        std::function<void()> act;
    };
    const Step steps[] = {
        {"start", [&] { player.Play(); }},
        {"seek", [&] { player.Seek(1.2345); }},
        {"pause", [&] { player.Pause(); }},
        {"play again", [&] { player.Play(); }},
        {"a loop set ahead: playback jumps into it",
         [&]
         {
             player.SetLoopRange(2.5003, 3.0);
             player.SetLooping(true);
         }},
        {"loop off, seek back",
         [&]
         {
             player.SetLooping(false);
             player.Seek(0.3);
         }},
        {"another file", [&] { ASSERT_FALSE(player.Open(other)); }},
    };
    for (const auto& step : steps)
    {
        step.act();
        Play(player, 20, &out);
    }
    ASSERT_GT(out.getNumSamples(), 0);
    // The tone's own largest step, and what a 5 ms fade adds to it at most.
    const double own = amplitude * 2.0 * juce::MathConstants<double>::pi * 330.0 / deviceRate;
    const double allowed = own + amplitude / fadeFrames;
    double worst = 0.0;
    int at = 0;
    for (int c = 0; c < 2; ++c)
        for (int i = 1; i < out.getNumSamples(); ++i)
        {
            const double step = std::abs((double) out.getSample(c, i) - out.getSample(c, i - 1));
            if (step > worst)
            {
                worst = step;
                at = i;
            }
        }
    EXPECT_LE(worst, allowed) << "a step of " << worst << " at sample " << at << " (block " << at / deviceBlock << ")";
    EXPECT_GT(testsupport::Peak(out.getReadPointer(0), 0, out.getNumSamples()), 0.7f) << "it played";
    RecordProperty("worst step", juce::String(worst, 4).toStdString());
}

TEST_F(FilePlayerTest, LoopTurnsAreSampleExactInEveryFormatTheProgramOpens)
{
    // Each format written by libsndfile, decoded straight through by the program's reader (what the
    // player must play), then looped: every frame of every turn must be the decoded sample at its
    // position. JUCE's own MP3 reader started each turn one MP3 frame (1152 samples) early.
    struct Format
    {
        const char* name;
        int code;
        double rate;
    };
    const Format formats[] = {
        {"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100.0},
        {"aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100.0},
        {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100.0},
        {"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100.0},
        {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100.0},
        {"opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000.0},
    };
    for (const auto& format : formats)
    {
        const auto file = folder.getChildFile(juce::String("music.") + format.name);
        {
            SF_INFO info{};
            info.samplerate = (int) format.rate;
            info.channels = 2;
            info.format = format.code;
            SNDFILE* out = sf_open(file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
            ASSERT_NE(out, nullptr) << format.name << ": " << sf_strerror(nullptr);
            const int n = (int) (3.0 * format.rate);
            std::vector<float> frames((size_t) n * 2);
            juce::Random random(7);
            for (int i = 0; i < n; ++i)
            {
                const double t = i / format.rate;
                frames[(size_t) i * 2] =
                    (float) (0.3 * std::sin(2.0 * M_PI * 440.0 * t) + 0.05 * std::sin(2.0 * M_PI * 6000.0 * t));
                frames[(size_t) i * 2 + 1] =
                    (float) (0.3 * std::sin(2.0 * M_PI * 660.0 * t)) + 0.02f * random.nextFloat();
            }
            sf_writef_float(out, frames.data(), n);
            sf_close(out);
        }
        juce::String problem;
        auto reader = SndfileReader::Open(file, problem);
        ASSERT_NE(reader, nullptr) << format.name << ": " << problem;
        juce::AudioBuffer<float> decoded(2, (int) reader->lengthInSamples);
        ASSERT_TRUE(reader->read(&decoded, 0, decoded.getNumSamples(), 0, true, true));

        FilePlayer player(false);
        player.PrepareToPlay(format.rate, deviceBlock);
        ASSERT_FALSE(player.Open(file)) << format.name;
        ASSERT_FALSE(player.IsResampled()) << format.name;
        player.SetLoopRange(1.0037, 1.4);
        player.SetLooping(true);
        player.Seek(player.GetLoopStart());
        player.Play();
        juce::AudioBuffer<float> out(2, 0);
        Play(player, (int) (1.5 * format.rate) / deviceBlock, &out); // three turns and more
        const auto first = (int) std::llround(player.GetLoopStart() * format.rate);
        const auto turn = (int) std::llround((player.GetLoopEnd() - player.GetLoopStart()) * format.rate);
        int wrong = 0, firstWrong = -1;
        for (int i = (int) std::lround(0.005 * format.rate); i < out.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                if (!juce::exactlyEqual(out.getSample(c, i), decoded.getSample(c, first + i % turn)))
                {
                    firstWrong = firstWrong < 0 ? i : firstWrong;
                    ++wrong;
                }
        EXPECT_EQ(wrong, 0) << format.name << ": first wrong frame " << firstWrong << " (turns of " << turn << ")";
        EXPECT_EQ(player.GetUnderruns(), 0) << format.name;
    }
}

namespace
{
// A WAV file of one level throughout (every sample `level`), so that anything else played is a fade, or
// garbage.
juce::File Level(const juce::File& file, float level, int bits, double seconds)
{
    juce::AudioBuffer<float> audio(2, (int) (seconds * deviceRate));
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill(audio.getWritePointer(c), level, audio.getNumSamples());
    return testsupport::WriteWav(file, audio, deviceRate, bits);
}

/** Samples of `audio` that are none of `levels` (a fade's samples, or garbage). */
int Others(const juce::AudioBuffer<float>& audio, std::initializer_list<float> levels)
{
    int others = 0;
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        const float x = audio.getSample(0, i);
        others += std::none_of(levels.begin(), levels.end(), [x](float l) { return std::abs(x - l) < 1e-4f; }) ? 1 : 0;
    }
    return others;
}
} // namespace

TEST_F(FilePlayerTest, AFileWrittenOverInPlaceStopsBeingReadAndIsReadAgainWhole)
{
    // A bounce exported over the file being played, into the same inode, with another layout (24 bits
    // where there were 16: read with the old header, its bytes would be loud garbage). The reader notices
    // the change after the read that saw it and drops what it read; the player runs dry into silence; read
    // again, the new file plays from the same place. Nothing but the two levels, silence and the fades.
    FilePlayer player(false);
    player.PrepareToPlay(deviceRate, deviceBlock);
    const auto file = Level(folder.getChildFile("mix.wav"), 0.25f, 16, 4.0);
    ASSERT_FALSE(player.Open(file));
    player.Play();
    juce::AudioBuffer<float> heard;
    Play(player, 40, &heard);
    const auto opened = player.GetOpenedIdentity();
    ASSERT_TRUE(opened.has_value());

    // Written in place in two goes: half of it (the moment it is noticed), then the rest.
    const auto bounce = Level(folder.getChildFile("bounce.wav"), -0.5f, 24, 4.0);
    juce::MemoryBlock bytes;
    ASSERT_TRUE(bounce.loadFileAsData(bytes));
    {
        juce::FileOutputStream out(file);
        ASSERT_TRUE(out.openedOk());
        out.setPosition(0);
        out.truncate();
        out.write(bytes.getData(), bytes.getSize() / 2);
    }
    Play(player, 300, &heard); // 3 s: more than the 1.5 s read ahead
    EXPECT_TRUE(player.ChangedOnDisk());
    {
        juce::FileOutputStream out(file);
        out.write(static_cast<const char*>(bytes.getData()) + bytes.getSize() / 2, bytes.getSize() / 2);
    }
    EXPECT_NE(FileIdentity::Of(file), opened) << "the watch sees another version of the file";
    const double stoppedAt = player.GetPositionSeconds();
    EXPECT_GT(stoppedAt, 0.3);
    EXPECT_LT(stoppedAt, 2.5) << "it stopped where the change was noticed, not at the end of what was read";

    FilePlayer::Kept kept;
    ASSERT_FALSE(player.Reload(kept));
    EXPECT_TRUE(kept.place);
    EXPECT_FALSE(player.ChangedOnDisk());
    Play(player, 100, &heard);
    EXPECT_NEAR(heard.getSample(0, heard.getNumSamples() - 1), -0.5f, 1e-4f) << "the new bounce plays";
    EXPECT_NEAR(player.GetPositionSeconds(), stoppedAt + 100 * deviceBlock / deviceRate, 0.02);
    EXPECT_LE(Others(heard, {0.25f, -0.5f, 0.0f}), 4 * fadeFrames) << "no garbage, only fades";
}

TEST_F(FilePlayerTest, AFileDeletedOrReplacedWhilePlayingPlaysOnAsItWasOpened)
{
    // Deleted, or a new file moved into its place (as exporters that write a temporary file do): the player
    // holds the file it opened and plays it to its end without a gap.
    for (const bool replaced : {false, true})
    {
        FilePlayer player(false);
        player.PrepareToPlay(deviceRate, deviceBlock);
        const auto file = Level(folder.getChildFile("mix.wav"), 0.25f, 16, 2.0);
        ASSERT_FALSE(player.Open(file));
        player.Play();
        juce::AudioBuffer<float> heard;
        Play(player, 20, &heard);
        ASSERT_TRUE(file.deleteFile());
        if (replaced)
        {
            ASSERT_TRUE(Level(folder.getChildFile("new.wav"), -0.5f, 24, 2.0).moveFileTo(file));
        }
        Play(player, 190, &heard);
        EXPECT_FALSE(player.ChangedOnDisk());
        EXPECT_TRUE(player.IsAtEnd()) << "played to its end";
        EXPECT_LE(Others(heard, {0.25f, 0.0f}), fadeFrames) << "the old file, whole: only the first fade in";
    }
}
