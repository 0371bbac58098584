// The Standalone program's device callback: nothing in it allocates, locks or
// waits, whatever the user does meanwhile; blocks longer than announced; the
// effect's memory for the station's tempo; meters that lose nothing; the
// device asked for the file's rate.
#include "ListeningStation.h"
#include "LiveSpectrogram.h"
#include "PluginProcessor.h"
#include "RealtimeWatch.h"
#include "Signals.h"
#include "StationDevices.h"
#include "Timeline.h"
#include "dsp/TempoGrid.h"

#include <gtest/gtest.h>

namespace
{
constexpr double deviceRate = 48000.0;
constexpr int deviceBlock = 480;

class StationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.createDirectory());
        station.Prepare(deviceRate, deviceBlock);
    }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File Tone(const char* name, double frequency, double rate, double seconds) const
    {
        return testsupport::WriteWav(folder.getChildFile(name),
                                     testsupport::Sine(frequency, rate, (int) (seconds * rate), 0.5f), rate, 24);
    }

    struct Counts
    {
        long allocations = 0, locks = 0, pageFaults = 0, waits = 0;
        float peak = 0.0f;
    };

    // Runs device callbacks as a device would, the reading done between them (as the reading thread
    // would), and counts what the callbacks alone allocate and lock.
    Counts Callbacks(int blocks, int size = deviceBlock, juce::AudioBuffer<float>* collected = nullptr)
    {
        Counts counts;
        juce::AudioBuffer<float> device(2, size);
        const auto input = testsupport::Sine(1000.0, deviceRate, size, 0.3f);
        const juce::AudioIODeviceCallbackContext context{};
        for (int b = 0; b < blocks; ++b)
        {
            station.Player().Service();
            {
                testsupport::RealtimeWatch watch;
                station.audioDeviceIOCallbackWithContext(input.getArrayOfReadPointers(), 2,
                                                         device.getArrayOfWritePointers(), 2, size, context);
                counts.allocations += watch.Allocations();
                counts.locks += watch.Locks();
                counts.pageFaults += watch.PageFaults();
                counts.waits += watch.Waits();
            }
            counts.peak = juce::jmax(counts.peak, device.getMagnitude(0, size));
            if (collected != nullptr)
                testsupport::Append(*collected, device, size);
        }
        return counts;
    }

    const juce::File folder = juce::File::createTempFile("lumivex-station");
    LumivexAudioProcessor processor;
    ListeningStation station{processor, false};
};
} // namespace

TEST_F(StationTest, TheCallbackNeitherAllocatesNorLocksWhateverTheUserDoes)
{
    if (!testsupport::RealtimeWatch::Available())
        GTEST_SKIP() << "allocations and locks are counted in the ordinary build, not under a sanitizer";
    testsupport::SetParameter(processor, "speedh", 1.0f);
    testsupport::SetParameter(processor, "bloksize", 0.0f); // "bar": the longest block
    // The spectrogram's copy is on throughout (no one reads it here: what does not fit is dropped).
    station.Tap().SetEnabled(true);
    auto& player = station.Player();
    ASSERT_FALSE(player.Open(Tone("first.wav", 2000.0, deviceRate, 2.0)));
    player.Play();
    Callbacks(20);

    struct Step
    {
        const char* what;
        std::function<void()> act;
    };
    const Step steps[] = {
        {"open a file while playing", [&] { ASSERT_FALSE(player.Open(Tone("second.wav", 3000.0, 44100.0, 1.0))); }},
        {"play to the end of the file", [] {}},
        {"play again from the start", [&] { player.Play(); }},
        {"drag a loop while playing",
         [&]
         {
             player.SetLoopRange(0.2, 0.6);
             player.SetLooping(true);
         }},
        {"move the loop ahead of the play position", [&] { player.SetLoopRange(0.7, 0.9); }},
        {"seek", [&] { player.Seek(0.75); }},
        {"loop off and seek",
         [&]
         {
             player.SetLooping(false);
             player.Seek(0.1);
         }},
        {"a much slower tempo", [&] { station.SetGrid(TempoMap::Steady(31.5, 0.0)); }},
        {"a moving grid: 120, then 60 from 0.5 s, 90 from 0.8 s",
         [&] {
             station.SetGrid(TempoMap::Through({{0.0, 0.0, 0.0}, {0.5, 1.0, 0.0}, {0.8, 1.3, 0.0}, {2.0, 3.1, 0.0}}));
         }},
        {"another map swapped in, bar 1 in the lead-in",
         [&] {
             station.SetGrid(TempoMap::Through({{0.4, 0.0, 0.0}, {0.6, 0.25, 0.0}, {1.2, 1.75, 0.0}}));
         }},
        {"another time signature",
         [&] {
             player.Clock().SetTimeSignature({7, 8});
         }},
        {"A/B: the plain file", [&] { station.SetPlain(true); }},
        {"A/B: the effect again", [&] { station.SetPlain(false); }},
        {"switch to the input", [&] { station.SetSource(ListeningStation::Source::input); }},
        {"let the input through", [&] { station.SetInputMuted(false); }},
        {"back to the file", [&] { station.SetSource(ListeningStation::Source::file); }},
        {"pause", [&] { player.Pause(); }},
    };
    for (const auto& step : steps)
    {
        step.act();
        const auto counts = Callbacks(120); // 1.2 s each: the second file ends during its step
        EXPECT_EQ(counts.allocations, 0) << step.what;
        EXPECT_EQ(counts.locks, 0) << step.what;
        // Nor does it touch memory the system has not mapped yet (a stall as long as a system call's).
        EXPECT_EQ(counts.pageFaults, 0) << step.what;
        EXPECT_EQ(counts.waits, 0) << step.what << ": no system call that blocks, no sleep";
        player.CollectGarbage();
    }
    EXPECT_EQ(player.GetUnderruns(), 0);
    // It did play: the tempo's memory came from the message thread, the loop and the input went through.
    // A bar at 31.5 per minute at 48 kHz: 4 x 48000 x 60 / 31.5 = 365714.3 samples.
    EXPECT_GE(processor.GetEngineCapacity(), 365714);
}

TEST_F(StationTest, TheEffectGetsTheMapsTempoAndPositionAtEveryBlock)
{
    // A moving grid with bar 1 at 0.3 s: each block's play head gives the map's tempo and position at its
    // first sample (negative in the lead-in), as a DAW's tempo map would; maps swapped in while the
    // callbacks run are taken at the next block, and the old ones are let go of.
    testsupport::SetParameter(processor, "speedh", 1.0f);
    auto& player = station.Player();
    ASSERT_FALSE(player.Open(Tone("song.wav", 2000.0, deviceRate, 3.0)));
    const auto slowing = TempoMap::Through({{0.3, 0.0, 0.0}, {1.3, 2.0, 0.0}, {2.3, 3.5, 0.0}});
    const auto steady = TempoMap::Steady(100.0, 0.3);
    station.SetGrid(slowing);
    player.Play();
    for (int b = 0; b < 250; ++b)
    {
        const auto& grid = b < 120 ? slowing : steady;
        if (b == 120)
            station.SetGrid(steady);
        Callbacks(1);
        const auto position = *player.Clock().getPosition();
        const double seconds = *position.getTimeInSeconds();
        if (!position.getIsPlaying())
            continue;
        EXPECT_EQ(*position.getPpqPosition(), grid.BeatAt(seconds)) << b;
        EXPECT_EQ(*position.getBpm(), grid.TempoAt(seconds)) << b;
        if (b == 3)
        {
            EXPECT_LT(*position.getPpqPosition(), 0.0) << "the lead-in counts back from bar 1";
        }
        player.Clock().CollectGarbage();
    }
    EXPECT_EQ(player.Clock().Grid(), steady);
    // Once the audio thread has taken the newest grid, the ones before it are deleted.
    EXPECT_EQ(player.Clock().GridsHeld(), 1u);
}

TEST_F(StationTest, WithoutTheStationsReservationTheEffectWaitsForTheMessageThread)
{
    // The same tempo change handed to the player alone (without the station reserving first): the
    // effect keeps its block length, allocating nothing, until the message thread has made its memory.
    testsupport::SetParameter(processor, "speedh", 1.0f);
    testsupport::SetParameter(processor, "bloksize", 0.0f);
    ASSERT_FALSE(station.Player().Open(Tone("tone.wav", 2000.0, deviceRate, 2.0)));
    station.Player().Play();
    Callbacks(10);
    const int before = processor.captureA.getNumSamples();
    station.Player().Clock().SetGrid(TempoMap::Steady(31.5, 0.0));
    const auto counts = Callbacks(2);
    if (testsupport::RealtimeWatch::Available())
    {
        EXPECT_EQ(counts.allocations, 0);
    }
    EXPECT_EQ(processor.captureA.getNumSamples(), before);
    processor.ServeEngineMemory();
    Callbacks(1);
    EXPECT_EQ(processor.captureA.getNumSamples(), 365714) << "a bar at 31.5 per minute, cut to whole samples";
}

TEST_F(StationTest, BlocksLongerThanAnnouncedAreProcessedInPieces)
{
    // PipeWire and JACK may change their period while running: a block of 4 x 480 + 100 frames after
    // announcing 480 gives the same audio as the same frames in announced blocks.
    ASSERT_FALSE(station.Player().Open(Tone("tone.wav", 1000.0, deviceRate, 2.0)));
    station.Player().Play();
    juce::AudioBuffer<float> pieces(2, 0), whole(2, 0);
    Callbacks(4, deviceBlock, &pieces);
    Callbacks(1, 100, &pieces);

    LumivexAudioProcessor other;
    ListeningStation second(other, false);
    second.Prepare(deviceRate, deviceBlock);
    ASSERT_FALSE(second.Player().Open(Tone("tone.wav", 1000.0, deviceRate, 2.0)));
    second.Player().Play();
    second.Player().Service();
    juce::AudioBuffer<float> device(2, 4 * deviceBlock + 100);
    const juce::AudioIODeviceCallbackContext context{};
    second.audioDeviceIOCallbackWithContext(nullptr, 0, device.getArrayOfWritePointers(), 2, device.getNumSamples(),
                                            context);
    EXPECT_GT(device.getMagnitude(0, device.getNumSamples()), 0.4f);
    for (int i = 0; i < device.getNumSamples(); ++i)
        ASSERT_EQ(device.getSample(0, i), pieces.getSample(0, i)) << i;
}

TEST_F(StationTest, TheEffectHearsTheFileAtHalfSpeedOnThePlayersGrid)
{
    testsupport::SetParameter(processor, "speedh", 1.0f);
    testsupport::SetParameter(processor, "bloksize", 0.75f); // "8th": 12000 samples at 120
    ASSERT_FALSE(station.Player().Open(Tone("tone.wav", 2000.0, deviceRate, 4.0)));
    station.Player().Play();
    juce::AudioBuffer<float> out(2, 0);
    Callbacks(300, deviceBlock, &out);
    // From the third block on (the grid starts at the file's start), the tone an octave down.
    EXPECT_NEAR(testsupport::ZeroCrossingFrequency(out.getReadPointer(0), 2 * 12000 + 600, 3 * 12000 - 600, deviceRate),
                1000.0, 2.0);
    EXPECT_GT(station.OutputMeter().Take().rms, 0.1f);
    EXPECT_GT(station.InputMeter().Take().peak, 0.45f);
}

TEST_F(StationTest, TheSpectrogramShowsWhatIsHeardAndHalfSpeedMovesItAnOctaveDown)
{
    LiveSpectrogram spectrogram(station.Tap(), [] { return deviceRate; });
    spectrogram.setSize(400, 200);
    spectrogram.setVisible(true);
    ASSERT_TRUE(station.Tap().IsEnabled()) << "shown, it reads what the callback copies";
    ASSERT_FALSE(station.Player().Open(Tone("high.wav", 12000.0, deviceRate, 4.0)));
    station.Player().Play();

    // The plain file: a 12 kHz tone at half of full scale (-6 dB).
    Callbacks(60);
    spectrogram.Consume();
    EXPECT_GT(spectrogram.ColumnsDrawn(), 25);
    EXPECT_NEAR(spectrogram.NewestLevel(12000.0), -6.0f, 3.0f);
    EXPECT_LT(spectrogram.NewestLevel(6000.0), -60.0f);

    // Half Speed with "8th" blocks: in the middle of a block well after the switch, the tone is at 6 kHz.
    testsupport::SetParameter(processor, "speedh", 1.0f);
    testsupport::SetParameter(processor, "bloksize", 0.75f);
    Callbacks(150);
    spectrogram.Consume();
    EXPECT_GT(spectrogram.NewestLevel(6000.0), -15.0f);
    EXPECT_LT(spectrogram.NewestLevel(12000.0), -60.0f);

    // Hidden, it costs the callback nothing: no copy is made.
    spectrogram.setVisible(false);
    EXPECT_FALSE(station.Tap().IsEnabled());
}

TEST_F(StationTest, ABSwitchesAtTheEffectsNextBlockStartWithoutAStepOrARestart)
{
    testsupport::SetParameter(processor, "speedh", 1.0f);
    testsupport::SetParameter(processor, "bloksize", 0.75f); // "8th": 12000 samples at 120
    const int length = 12000;                                // an eighth note at 120 per minute, 48 kHz
    // 1234 Hz: not at a zero crossing where the blocks start, so a cut would show.
    ASSERT_FALSE(station.Player().Open(Tone("tone.wav", 1234.0, deviceRate, 6.0)));
    station.Player().Play();
    Callbacks(105); // into the fifth block, well past the effect's start

    // Asked for in the middle of a block: the effect plays on until its block ends, then the plain file.
    juce::AudioBuffer<float> out(2, 0);
    station.SetPlain(true);
    int switched = -1, waited = 0;
    for (int b = 0; b < 40 && switched < 0; ++b)
    {
        Callbacks(1, deviceBlock, &out);
        if (station.IsPlain())
            switched = b;
        else
            ++waited;
    }
    ASSERT_GE(switched, 0);
    EXPECT_GT(waited, 0) << "not at once, in the middle of a block";
    EXPECT_LT(processor.blockPosition % length, deviceBlock) << "a block started in the callback that switched";
    Callbacks(20, deviceBlock, &out);

    // Back to the effect: it kept running, so it sounds at once, no silent block to capture first.
    station.SetPlain(false);
    while (station.IsSwitchPending())
        Callbacks(1, deviceBlock, &out);
    const int back = out.getNumSamples();
    Callbacks(20, deviceBlock, &out);
    EXPECT_GT(out.getRMSLevel(0, back + 480, 4800), 0.1f);

    // No step larger than the signals' own: the tone at 0.5 moves at most 0.081 a sample, the effect's
    // octave below less; a cut between the two could jump by up to 1.
    float step = 0.0f;
    for (int i = 1; i < out.getNumSamples(); ++i)
        step = juce::jmax(step, std::abs(out.getSample(0, i) - out.getSample(0, i - 1)));
    EXPECT_LT(step, 0.085f);
    RecordProperty("worst step", juce::String(step, 4).toStdString());
}

TEST_F(StationTest, ALoopOnTheTimelinesGridTurnsWhereTheEffectStartsABlock)
{
    // Fade Offset 66 ms and "4th" blocks: the effect starts its blocks 66 ms (F x 1 quarter note) ahead of
    // each beat, and the timeline's grid is where they start, so a loop snapped to it turns at the start
    // of a slowed block.
    const float fade = 0.066f;
    testsupport::SetParameter(processor, "xfade", (float) TempoGrid::FadeOffsetNormalised(fade));
    testsupport::SetParameter(processor, "bloksize", 0.5f);
    testsupport::SetParameter(processor, "speedh", 1.0f);
    const float applied = TempoGrid::FadeOffsetSeconds(processor.fadeOffsetParameter->get());
    ASSERT_NEAR(applied, fade, 1e-4f);
    auto& player = station.Player();
    ASSERT_FALSE(player.Open(Tone("tone.wav", 1000.0, deviceRate, 6.0)));
    Timeline timeline(player, [&] { return TempoGrid::BlockGrid{1.0, applied}; });
    const double start = timeline.SnapToGrid(2.0);
    EXPECT_NEAR(start, 2.0 - applied, 1e-4);
    EXPECT_NEAR(timeline.SnapToGrid(2.3), 2.5 - applied, 1e-4);

    player.SetLoopRange(start, start + 1.0); // two blocks
    player.SetLooping(true);
    player.Seek(start + 0.7);
    player.Play();
    const int length = 24000; // a quarter note at 120 per minute, 48 kHz
    bool turned = false;
    for (int b = 0; b < 200 && !turned; ++b)
    {
        const double before = player.GetPositionSeconds();
        Callbacks(1);
        turned = player.GetPositionSeconds() < before;
    }
    ASSERT_TRUE(turned);
    // Samples played since the turn, and where the effect is in its block: the same place.
    const auto sinceTurn = (int) std::lround((player.GetPositionSeconds() - start) * deviceRate);
    const int inBlock = processor.blockPosition % length;
    EXPECT_LE(std::abs(inBlock - sinceTurn % length), 2) << inBlock << " " << sinceTurn;
}

TEST_F(StationTest, BarNumbersNeverCollideAtAnyZoom)
{
    // 1200 bars of 1/16 at 900 quarter notes per minute (a bar is 16.7 ms): four-digit numbers, from the
    // whole file (two pixels a bar) down to a few bars across. At every zoom, at the start and at the end,
    // the numbers drawn are wider apart than the widest of them, and no sparser than need be.
    auto& player = station.Player();
    ASSERT_FALSE(player.Open(Tone("bars.wav", 440.0, 8000.0, 20.0)));
    player.Clock().SetGrid(TempoMap::Steady(900.0, 0.0));
    player.Clock().SetTimeSignature({1, 16});
    const double barSeconds = 60.0 / 900.0 / 4.0;
    Timeline timeline(player, [] { return TempoGrid::BlockGrid{4.0, 0.0f}; });
    timeline.setSize(800, 100);
    const juce::Font font(juce::FontOptions(10.0f));
    for (const double at : {0.0, 20.0})
    {
        timeline.ShowWholeFile();
        for (int zoom = 0; zoom < 14; ++zoom)
        {
            const auto shown = timeline.View();
            const double barPixels = barSeconds / shown.getLength() * timeline.getWidth();
            const auto widest = juce::String((juce::int64)(shown.getEnd() / barSeconds) + 1);
            // Each number is drawn 2 pixels right of its bar line.
            const float needed = juce::GlyphArrangement::getStringWidth(font, widest) + 2.0f;
            const int step = timeline.BarStep();
            EXPECT_GE(barPixels * step, needed) << "zoom " << zoom << " at " << at << ": every " << step;
            if (step > 1)
            {
                EXPECT_LT(barPixels * (step / 2), 2.0 * needed) << "zoom " << zoom << ": every " << step;
            }
            timeline.ZoomAround(at, 2.0);
        }
        EXPECT_EQ(timeline.BarStep(), 1) << "a few bars across: every bar has its number";
    }
}

TEST_F(StationTest, LiveInputRunsOnThePlayersOwnClock)
{
    // Without a file the play head runs on its own at the player's tempo (120, 4/4), the position
    // following the audio: the effect's blocks start on that grid.
    station.SetSource(ListeningStation::Source::input);
    station.SetInputMuted(false);
    testsupport::SetParameter(processor, "speedh", 1.0f);
    const auto input = testsupport::Sine(2000.0, deviceRate, 4 * 12000, 0.5f);
    juce::AudioBuffer<float> output(2, input.getNumSamples()), device(2, deviceBlock);
    for (int start = 0; start < input.getNumSamples(); start += deviceBlock)
    {
        const float* in[2] = {input.getReadPointer(0, start), input.getReadPointer(1, start)};
        station.audioDeviceIOCallbackWithContext(in, 2, device.getArrayOfWritePointers(), 2, deviceBlock,
                                                 juce::AudioIODeviceCallbackContext{});
        for (int c = 0; c < 2; ++c)
            output.copyFrom(c, start, device, c, 0, deviceBlock);
        station.InputMeter().Take(); // as the window's timer does
    }
    ASSERT_EQ(processor.blockLength, 12000);
    // The effect's blocks start 1.055 ms (the default Fade Offset) ahead of the beat, 25 samples at the
    // clock's quarter note 0: the last block here starts 25 samples before sample 36000.
    const int lastStart = 3 * 12000 - 25;
    EXPECT_NEAR(
        testsupport::ZeroCrossingFrequency(output.getReadPointer(0), lastStart + 500, lastStart + 11500, deviceRate),
        1000.0, 1.0);

    // Muted input (the default, against feedback) is silence.
    station.SetInputMuted(true);
    const float* in[2] = {input.getReadPointer(0), input.getReadPointer(1)};
    const auto muted = [&]
    {
        station.audioDeviceIOCallbackWithContext(in, 2, device.getArrayOfWritePointers(), 2, deviceBlock,
                                                 juce::AudioIODeviceCallbackContext{});
        return station.InputMeter().Take();
    };
    const auto reading = muted();
    EXPECT_EQ(reading.peak, 0.0f);
    EXPECT_EQ(reading.samples, 2 * deviceBlock);
}

TEST(LevelMeter, CountsEveryBlockOnceEvenWhenTheReaderFallsBehind)
{
    LevelMeter meter;
    std::vector<float> loud(100, 0.5f), quiet(100, 0.25f), silent(100, 0.0f);
    const float* loudChannels[2] = {loud.data(), loud.data()};
    const float* quietChannels[2] = {quiet.data(), quiet.data()};
    const float* silentChannels[2] = {silent.data(), silent.data()};
    // 200 blocks without a reading, far more than the queue holds, then one more after the reading.
    for (int i = 0; i < 100; ++i)
    {
        meter.Measure(loudChannels, 2, 100);
        meter.Measure(quietChannels, 2, 100);
    }
    const auto first = meter.Take();
    meter.Measure(silentChannels, 2, 100);
    const auto second = meter.Take();
    EXPECT_EQ(first.peak, 0.5f);
    EXPECT_EQ(second.peak, 0.5f) << "the blocks the queue could not take come with the next one";
    EXPECT_EQ(first.samples + second.samples, 201 * 200);
    const double energy = (double) first.rms * first.rms * (double) first.samples +
                          (double) second.rms * second.rms * (double) second.samples;
    EXPECT_NEAR(energy, 100 * 200 * (0.25 + 0.0625), 1e-2);
    EXPECT_EQ(meter.Take().samples, 0) << "nothing is counted twice";

    EXPECT_EQ(LevelMeter::Text(0.0f), "-inf");
    EXPECT_EQ(LevelMeter::Text(1e-7f), "-inf");
    EXPECT_EQ(LevelMeter::Text(0.5f), "-6.0");
}

namespace
{
// A device that offers 44.1 and 48 kHz, started and stopped as a real one is, without a sound card: the
// device manager calls the station as it would for ALSA or JACK.
class FakeDevice : public juce::AudioIODevice
{
public:
    FakeDevice() : AudioIODevice("Fake", "Fake") {}
    juce::StringArray getOutputChannelNames() override { return {"L", "R"}; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return {44100.0, 48000.0}; }
    juce::Array<int> getAvailableBufferSizes() override { return {512}; }
    int getDefaultBufferSize() override { return 512; }
    juce::String open(const juce::BigInteger&, const juce::BigInteger&, double sampleRate, int) override
    {
        rate = sampleRate > 0.0 ? sampleRate : 48000.0;
        opened = true;
        return {};
    }
    void close() override { opened = false; }
    bool isOpen() override { return opened; }
    void start(juce::AudioIODeviceCallback* callback) override
    {
        if (callback != nullptr)
            callback->audioDeviceAboutToStart(this);
        running = callback;
    }
    void stop() override
    {
        if (running != nullptr)
            running->audioDeviceStopped();
        running = nullptr;
    }
    bool isPlaying() override { return running != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 512; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return 0; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    double rate = 48000.0;
    bool opened = false;
    juce::AudioIODeviceCallback* running = nullptr;
};

class FakeDeviceType : public juce::AudioIODeviceType
{
public:
    FakeDeviceType() : AudioIODeviceType("Fake") {}
    void scanForDevices() override {}
    juce::StringArray getDeviceNames(bool) const override { return {"Fake"}; }
    int getDefaultDeviceIndex(bool) const override { return 0; }
    int getIndexOfDevice(juce::AudioIODevice*, bool) const override { return 0; }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice(const juce::String&, const juce::String&) override { return new FakeDevice(); }
};
} // namespace

TEST_F(StationTest, TheDeviceIsAskedForTheFilesOwnRate)
{
    juce::AudioDeviceManager devices;
    devices.addAudioDeviceType(std::make_unique<FakeDeviceType>());
    devices.setCurrentAudioDeviceType("Fake", true);
    devices.addAudioCallback(&station);
    ASSERT_EQ(devices.initialise(0, 2, nullptr, true), juce::String());
    ASSERT_NE(devices.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ(station.Player().GetDeviceSampleRate(), 48000.0);

    // A 44.1 kHz file: the device restarts at 44.1 kHz and the station with it; the file plays as it is.
    ASSERT_FALSE(station.Player().Open(Tone("cd.wav", 1000.0, 44100.0, 1.0)));
    EXPECT_TRUE(station.Player().IsResampled());
    EXPECT_FALSE(StationDevices::FollowFileRate(devices, 44100.0));
    EXPECT_EQ(devices.getCurrentAudioDevice()->getCurrentSampleRate(), 44100.0);
    EXPECT_EQ(station.Player().GetDeviceSampleRate(), 44100.0);
    EXPECT_FALSE(station.Player().IsResampled());
    EXPECT_EQ(processor.getSampleRate(), 44100.0);

    // A rate the device does not offer: it stays, and the file is resampled.
    ASSERT_FALSE(station.Player().Open(Tone("hi.wav", 1000.0, 96000.0, 1.0)));
    EXPECT_FALSE(StationDevices::FollowFileRate(devices, 96000.0));
    EXPECT_EQ(devices.getCurrentAudioDevice()->getCurrentSampleRate(), 44100.0);
    EXPECT_TRUE(station.Player().IsResampled());
    devices.removeAudioCallback(&station);
    devices.closeAudioDevice();
}
