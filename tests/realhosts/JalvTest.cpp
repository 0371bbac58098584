// jalv, LV2's reference host, on a JACK server of the test's own: the setting
// given on its command line ("-c speedh=1") and then through its console
// ("set speedh 0") changes what comes out. The test is the JACK client that
// plays a 3 kHz tone into jalv and records what jalv plays back.
#include "ChildProcessRun.h"
#include "JackServer.h"
#include "Signals.h"

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <atomic>
#include <cmath>
#include <vector>

namespace
{
const juce::File jalv("/usr/bin/jalv");
const juce::File lv2Bundle(LUMIVEX_LV2_BUNDLE);

// Plays a tone on two outputs and records two inputs, from JACK's real-time thread.
class ToneAndRecorder
{
public:
    explicit ToneAndRecorder(const juce::String& server) : recorded(2, 48000 * 8)
    {
        jack_status_t status{};
        client = jack_client_open("lumivex-test", (jack_options_t) (JackNoStartServer | JackServerName), &status,
                                  server.toRawUTF8());
        if (client == nullptr)
            return;
        for (int c = 0; c < 2; ++c)
        {
            outputs[c] = jack_port_register(client, ("out_" + juce::String(c + 1)).toRawUTF8(), JACK_DEFAULT_AUDIO_TYPE,
                                            JackPortIsOutput, 0);
            inputs[c] = jack_port_register(client, ("in_" + juce::String(c + 1)).toRawUTF8(), JACK_DEFAULT_AUDIO_TYPE,
                                           JackPortIsInput, 0);
        }
        rate = jack_get_sample_rate(client);
        jack_set_process_callback(
            client,
            [](jack_nframes_t frames, void* self) { return static_cast<ToneAndRecorder*>(self)->Process(frames); },
            this);
        active = jack_activate(client) == 0;
    }
    ~ToneAndRecorder()
    {
        if (client != nullptr)
            jack_client_close(client);
    }
    bool Active() const { return active; }

    bool ConnectTo(const juce::String& plugin)
    {
        bool connected = true;
        for (int c = 0; c < 2; ++c)
        {
            const auto n = juce::String(c + 1);
            connected &= jack_connect(client, jack_port_name(outputs[c]), (plugin + ":audio_in_" + n).toRawUTF8()) == 0;
            connected &= jack_connect(client, (plugin + ":audio_out_" + n).toRawUTF8(), jack_port_name(inputs[c])) == 0;
        }
        return connected;
    }

    /** Records `seconds` of what comes back, from now. */
    juce::AudioBuffer<float> Record(double seconds)
    {
        const int wanted = juce::jmin(recorded.getNumSamples(), (int) (seconds * rate));
        recording = 0;
        for (int waited = 0; recording.load() < wanted && waited < (int) (seconds * 1000.0) + 10000; waited += 20)
            juce::Thread::sleep(20);
        juce::AudioBuffer<float> result(2, juce::jmin(wanted, recording.load()));
        for (int c = 0; c < 2; ++c)
            result.copyFrom(c, 0, recorded, c, 0, result.getNumSamples());
        return result;
    }

    double rate = 48000.0;

private:
    int Process(jack_nframes_t frames)
    {
        for (int c = 0; c < 2; ++c)
        {
            auto* out = static_cast<float*>(jack_port_get_buffer(outputs[c], frames));
            for (jack_nframes_t i = 0; i < frames; ++i)
                out[i] = 0.5f * (float) std::sin(2.0 * M_PI * 3000.0 * (double) (played + i) / rate);
        }
        const int at = recording.load();
        const int room = juce::jmin((int) frames, recorded.getNumSamples() - at);
        if (room > 0)
        {
            for (int c = 0; c < 2; ++c)
                recorded.copyFrom(c, at, static_cast<const float*>(jack_port_get_buffer(inputs[c], frames)), room);
            recording.store(at + room);
        }
        played += frames;
        return 0;
    }

    jack_client_t* client = nullptr;
    jack_port_t* outputs[2]{};
    jack_port_t* inputs[2]{};
    bool active = false;
    juce::AudioBuffer<float> recorded;
    std::atomic<int> recording{1 << 30}; // not recording until Record starts it
    uint64_t played = 0;
};

// The signal's level at a frequency (one bin of a Goertzel filter), as a share of a full-scale sine's.
double LevelAt(const float* x, int n, double frequency, double rate)
{
    const double k = 2.0 * std::cos(2.0 * M_PI * frequency / rate);
    double s1 = 0.0, s2 = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double s0 = x[i] + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return 2.0 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - k * s1 * s2)) / n;
}
} // namespace

class JalvHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
#if LUMIVEX_SANITIZED
        GTEST_SKIP() << "jalv cannot load a sanitized module; the ordinary build runs this test";
#else
        if (!jalv.existsAsFile())
            GTEST_SKIP() << "jalv is not installed here (Debian package jalv); the set-up could not install it";
        if (!testsupport::JackServer::Installed())
            GTEST_SKIP() << "no JACK server (Debian package jackd2)";
#endif
    }
};

TEST_F(JalvHost, TheCommandLineAndTheConsoleSetHalfSpeed)
{
    testsupport::JackServer jack("jalv", 256);
    ASSERT_TRUE(jack.Running()) << jack.Output();
    const auto home = juce::File::createTempFile("lumivex-jalv");
    ASSERT_TRUE(lv2Bundle.copyDirectoryTo(home.getChildFile(lv2Bundle.getFileName())));
    auto environment = jack.Environment();
    environment.set("LV2_PATH", home.getFullPathName());

    // Line-buffered, so that what jalv prints arrives as it prints it.
    testsupport::BackgroundProcess host(
        {"stdbuf", "-oL", jalv.getFullPathName(), "-c", "speedh=1", "https://vornell.example/plugins/lumivex"},
        environment);
    ASSERT_TRUE(host.Started());
    for (int waited = 0; waited < 20000 && !host.Output().contains("speedh = 1"); waited += 100)
        juce::Thread::sleep(100);
    ASSERT_TRUE(host.Output().contains("speedh = 1.000000")) << host.Output();

    ToneAndRecorder test(jack.name);
    ASSERT_TRUE(test.Active());
    ASSERT_TRUE(test.ConnectTo("Vornell Lumivex")) << host.Output();

    // Half Speed from the command line: the 3 kHz tone comes back at 1.5 kHz in both channels (after the
    // first block's pass-through and the silent block: "8th" blocks at 120 quarter notes per minute).
    test.Record(1.0);
    const auto halved = test.Record(2.0);
    ASSERT_EQ(halved.getNumSamples(), 96000);
    for (int c = 0; c < 2; ++c)
    {
        const auto* x = halved.getReadPointer(c);
        EXPECT_GT(LevelAt(x, 96000, 1500.0, test.rate), 10.0 * LevelAt(x, 96000, 3000.0, test.rate)) << c;
        EXPECT_GT(LevelAt(x, 96000, 1500.0, test.rate), 0.1) << c;
    }

    // Off again through jalv's console: the tone passes as it is.
    ASSERT_TRUE(host.WriteInput("set speedh 0\n"));
    test.Record(0.5);
    const auto plain = test.Record(1.0);
    ASSERT_EQ(plain.getNumSamples(), 48000);
    for (int c = 0; c < 2; ++c)
    {
        const auto* x = plain.getReadPointer(c);
        EXPECT_NEAR(LevelAt(x, 48000, 3000.0, test.rate), 0.5, 0.02) << c;
        EXPECT_LT(LevelAt(x, 48000, 1500.0, test.rate), 0.01) << c;
    }

    const auto ended = host.Wait(10000); // jalv ends when its console input does
    EXPECT_TRUE(ended.ExitedWith(0)) << ended.Describe();
    home.deleteRecursively();
}
