// The Standalone program's threads at once: a device thread running the
// station's callback at the pace of a real device, the file readers, and the
// message thread doing everything a user can do (open files, play, pause,
// seek, loop and drag the loop, change tempo and time signature, switch to
// the input and back, read the meters). Under ThreadSanitizer (`make
// tsan-test`) any unsynchronised access fails it; in the ordinary build the
// callback is also watched for allocations and locks.
#include "ListeningStation.h"
#include "LiveSpectrogram.h"
#include "PluginProcessor.h"
#include "RealtimeWatch.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

TEST(StationStress, DeviceThreadReadersAndUserTogether)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    const auto folder = juce::File::createTempFile("lumivex-station-stress");
    ASSERT_TRUE(folder.createDirectory());
    const juce::File files[] = {testsupport::WriteWav(folder.getChildFile("a.wav"),
                                                      testsupport::Sine(2000.0, rate, (int) rate, 0.5f), rate, 24),
                                testsupport::WriteWav(folder.getChildFile("b.wav"),
                                                      testsupport::Sine(3000.0, 44100.0, 30000, 0.5f), 44100.0, 16)};

    LumivexAudioProcessor processor;
    ListeningStation station(processor);
    station.Prepare(rate, block);
    // The spectrogram reads what the callback copies, from this thread, as the window does.
    LiveSpectrogram spectrogram(station.Tap(), [] { return rate; });
    spectrogram.setSize(300, 120);
    spectrogram.setVisible(true);
    testsupport::SetParameter(processor, "speedh", 1.0f);
    auto& player = station.Player();
    ASSERT_FALSE(player.Open(files[0]));
    player.Play();

    std::atomic<bool> running{true};
    std::atomic<long> callbacks{0}, allocations{0}, locks{0};
    std::atomic<bool> badOutput{false};
    std::thread device(
        [&]
        {
            juce::AudioBuffer<float> out(2, 2 * block);
            const auto input = testsupport::Sine(1000.0, rate, 2 * block, 0.3f);
            const juce::AudioIODeviceCallbackContext context{};
            std::mt19937 random(7);
            while (running)
            {
                // Now and then a period longer than announced, as PipeWire may deliver.
                const int size = random() % 50 == 0 ? 2 * block : block;
                {
                    testsupport::RealtimeWatch watch;
                    station.audioDeviceIOCallbackWithContext(input.getArrayOfReadPointers(), 2,
                                                             out.getArrayOfWritePointers(), 2, size, context);
                    allocations += watch.Allocations();
                    locks += watch.Locks();
                }
                if (!testsupport::AllFinite(out) || out.getMagnitude(0, size) > 4.0f)
                    badOutput = true;
                ++callbacks;
                // About the pace of a device: a few times faster than real time, to meet the user often.
                std::this_thread::sleep_for(std::chrono::microseconds(1000));
            }
        });

    std::mt19937 random(11);
    std::uniform_real_distribution<double> where(0.0, 1.0);
    for (int i = 0; i < 600; ++i)
    {
        switch (random() % 13)
        {
        case 0:
            player.Open(files[random() % 2]);
            break;
        case 1:
            player.Play();
            break;
        case 2:
            if (random() % 4 == 0)
                player.Pause();
            break;
        case 3:
            player.Seek(where(random) * player.GetLengthSeconds());
            break;
        case 4:
        {
            const double a = where(random) * player.GetLengthSeconds();
            player.SetLoopRange(a, a + 0.05 + where(random) * 0.3);
            player.SetLooping(true);
            break;
        }
        case 5:
            player.SetLooping(random() % 2 == 0);
            break;
        case 6:
            if (random() % 2 == 0)
                station.SetGrid(TempoMap::Steady(40.0 + where(random) * 200.0, 0.0));
            else
            {
                // A moving grid: a map through beats that speed up from a random tempo.
                std::vector<double> beats;
                double t = where(random), period = 0.3 + where(random) * 0.7;
                for (int b = 0; b < 64; ++b, t += period, period *= 0.995)
                    beats.push_back(t);
                station.SetGrid(TempoMap::FromBeats(beats, 0, 4, 0.01));
            }
            break;
        case 7:
            player.Clock().SetTimeSignature({(int) (random() % 7) + 2, 4});
            break;
        case 8:
            station.SetSource(random() % 3 == 0 ? ListeningStation::Source::input : ListeningStation::Source::file);
            station.SetInputMuted(random() % 2 == 0);
            break;
        case 9:
            station.InputMeter().Take();
            station.OutputMeter().Take();
            break;
        case 10:
            player.CollectGarbage();
            player.Clock().CollectGarbage();
            spectrogram.Consume();
            break;
        case 11:
            station.SetPlain(random() % 2 == 0);
            juce::ignoreUnused(station.IsPlain(), station.IsSwitchPending());
            break;
        default:
            juce::ignoreUnused(player.GetPositionSeconds(), player.IsPlaying(), player.IsAtEnd(),
                               player.Clock().BarAndBeat(player.GetPositionSeconds()));
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(2000));
    }
    running = false;
    device.join();

    EXPECT_GT(callbacks.load(), 300);
    EXPECT_FALSE(badOutput.load());
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(locks.load(), 0);
    folder.deleteRecursively();
}
