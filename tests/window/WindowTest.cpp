// The built module's editor in a real window (run under a virtual X server):
// fixed size, follows the host, opens and closes while audio runs.
#include "ChildProcessRun.h"
#include "ListeningStation.h"
#include "PluginHost.h"
#include "PluginProcessor.h"
#include "Signals.h"
#include "StationComponent.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <thread>

namespace
{
const juce::String bundle = juce::File(LUMIVEX_VST3_BUNDLE).getFullPathName();
constexpr double sampleRate = 48000.0;
constexpr int hostBlock = 256;

// A bare virtual X server has no window manager, so the atoms a manager would
// have created are missing and JUCE sends property changes with atom 0. Create
// them before JUCE opens its display (before main), as a desktop would have.
// The connection stays open: a server whose last client leaves resets and
// forgets its atoms.
Display* atomKeeper = nullptr;

[[gnu::constructor]] void CreateWindowManagerAtoms()
{
    Display* display = atomKeeper = XOpenDisplay(nullptr);
    if (display == nullptr)
        return; // the tests below then say there is no X server
    for (const char* name : {"KWM_WIN_DECORATION",
                             "WM_CHANGE_STATE",
                             "WM_DELETE_WINDOW",
                             "WM_PROTOCOLS",
                             "WM_STATE",
                             "WM_TAKE_FOCUS",
                             "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE",
                             "_MOTIF_WM_HINTS",
                             "_NET_FRAME_EXTENTS",
                             "_NET_WM_ALLOWED_ACTIONS",
                             "_NET_WM_MOVERESIZE",
                             "_NET_WM_PING",
                             "_NET_WM_STATE",
                             "_NET_WM_STATE_FULLSCREEN",
                             "_NET_WM_STATE_HIDDEN",
                             "_NET_WM_WINDOW_TYPE",
                             "_NET_WM_WINDOW_TYPE_COMBO",
                             "_NET_WM_WINDOW_TYPE_NORMAL",
                             "_NET_WORKAREA",
                             "_WIN_HINTS"})
        XInternAtom(display, name, False);
    XSync(display, False);
}

void Pump(int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds); }

// Reads the pixels of a window as the X server shows them, embedded plug-in window included.
class WindowPixels
{
public:
    explicit WindowPixels(juce::Component& window)
    {
        display = XOpenDisplay(nullptr);
        if (display == nullptr || window.getPeer() == nullptr)
            return;
        const auto handle = (::Window)(juce::pointer_sized_uint) window.getPeer()->getNativeHandle();
        image = XGetImage(display, handle, 0, 0, (unsigned) window.getWidth(), (unsigned) window.getHeight(), AllPlanes,
                          ZPixmap);
    }
    ~WindowPixels()
    {
        if (image != nullptr)
            XDestroyImage(image);
        if (display != nullptr)
            XCloseDisplay(display);
    }
    bool Valid() const { return image != nullptr; }
    juce::uint32 At(int x, int y) const { return (juce::uint32) XGetPixel(image, x, y) & 0xFFFFFFu; }

private:
    Display* display = nullptr;
    XImage* image = nullptr;
};

std::unique_ptr<juce::AudioPluginInstance> LoadPrepared(lumivex::HostPlayHead& playHead)
{
    juce::String error;
    auto plugin = lumivex::PluginHost::Load(bundle, sampleRate, hostBlock, error);
    EXPECT_NE(plugin, nullptr) << error;
    if (plugin != nullptr)
    {
        plugin->setPlayHead(&playHead);
        plugin->setPlayConfigDetails(2, 2, sampleRate, hostBlock);
        plugin->prepareToPlay(sampleRate, hostBlock);
    }
    return plugin;
}
} // namespace

TEST(Window, FixedSizeEditorFollowsTheHost)
{
    lumivex::HostPlayHead playHead;
    ASSERT_NE(juce::SystemStats::getEnvironmentVariable("DISPLAY", {}), juce::String()) << "run under xvfb-run";
    auto plugin = LoadPrepared(playHead);
    ASSERT_NE(plugin, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    editor->setVisible(true);
    editor->addToDesktop(0);
    Pump(400);

    EXPECT_EQ(editor->getWidth(), 370);
    EXPECT_EQ(editor->getHeight(), 270);
    EXPECT_FALSE(editor->isResizable());

    WindowPixels before(*editor);
    ASSERT_TRUE(before.Valid());
    EXPECT_EQ(before.At(5, 60), 0x101820u);   // the plug-in's own background
    EXPECT_EQ(before.At(20, 125), 0x484848u); // "Half Speed" off

    // Host automation shows within a refresh (1/30 s) without any message from the host.
    testsupport::SetParameter(*plugin, "speedh", 1.0f);
    testsupport::SetParameter(*plugin, "bloksize", 0.0f);
    Pump(150);
    WindowPixels after(*editor);
    ASSERT_TRUE(after.Valid());
    EXPECT_EQ(after.At(20, 125), 0x606060u);
    int changed = 0;
    for (int y = 80; y < 160; ++y)
        for (int x = 160; x < 245; ++x)
            changed += before.At(x, y) != after.At(x, y) ? 1 : 0;
    EXPECT_GT(changed, 50) << "the Block Size knob turned";

    editor.reset();
    Pump(50);
}

TEST(Window, OpensAndClosesTwentyTimesWhileAudioRuns)
{
    lumivex::HostPlayHead playHead;
    auto plugin = LoadPrepared(playHead);
    ASSERT_NE(plugin, nullptr);
    testsupport::SetParameter(*plugin, "speedq", 1.0f);
    testsupport::SetParameter(*plugin, "speedblend", 1.0f);

    std::atomic<bool> running{true};
    std::atomic<long> blocks{0};
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, hostBlock);
            juce::MidiBuffer midi;
            const auto tone = testsupport::Sine(5000.0, sampleRate, hostBlock, 0.3f);
            while (running)
            {
                buffer.makeCopyOf(tone, true);
                plugin->processBlock(buffer, midi);
                playHead.Advance(hostBlock, sampleRate);
                ++blocks;
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });

    for (int i = 0; i < 20; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditorIfNeeded());
        ASSERT_NE(editor, nullptr) << i;
        editor->setVisible(true);
        editor->addToDesktop(0);
        Pump(60);
        EXPECT_EQ(editor->getWidth(), 370) << i;
        editor.reset();
        Pump(10);
    }
    running = false;
    audio.join();
    EXPECT_GT(blocks.load(), 100);
}

TEST(Window, StandaloneProgramRunsWithoutAHost)
{
    // No audio device and no DAW: the program must still start, show its window and keep running,
    // with a file and the options given on its command line.
    const auto folder = juce::File::createTempFile("lumivex-standalone");
    ASSERT_TRUE(folder.createDirectory());
    const auto song = testsupport::WriteWav(folder.getChildFile("song.wav"),
                                            testsupport::Sine(3000.0, 44100.0, 5 * 44100, 0.3f), 44100.0, 16);
    juce::ChildProcess program;
    // The program's file name has a space: pass it as one argument. Its settings go to a home of its own.
    juce::StringArray command{"/usr/bin/env",
                              "HOME=" + folder.getFullPathName(),
                              LUMIVEX_STANDALONE,
                              song.getFullPathName(),
                              "--bpm",
                              "128",
                              "--time-signature",
                              "3/4",
                              "--loop",
                              "2:3"};
    ASSERT_TRUE(program.start(command, juce::ChildProcess::wantStdErr | juce::ChildProcess::wantStdOut));
    juce::Thread::sleep(3000);
    EXPECT_TRUE(program.isRunning()) << "exit code " << program.getExitCode() << ": " << program.readAllProcessOutput();
    program.kill();

    // --help answers on standard output; a wrong option ends with 2.
    const auto help = testsupport::RunProcess({LUMIVEX_STANDALONE, "--help"}, 30000);
    EXPECT_TRUE(help.ExitedWith(0) && help.output.contains("--loop A:B")) << help.Describe();
    const auto wrong = testsupport::RunProcess({LUMIVEX_STANDALONE, "--loop", "9:3", song.getFullPathName()}, 30000);
    EXPECT_TRUE(wrong.ExitedWith(2) && wrong.output.contains("--loop wants bars")) << wrong.Describe();
    folder.deleteRecursively();
}

TEST(Window, ListeningStationPlaysAFileAndShowsItsLevel)
{
    // The Standalone program's window content, on the desktop, with a file opened at 120 per minute:
    // "Play" pressed through the component tree, one second of the device's callbacks, then the meter.
    const auto folder = juce::File::createTempFile("lumivex-station");
    ASSERT_TRUE(folder.createDirectory());
    const auto song = testsupport::WriteWav(folder.getChildFile("mix.wav"),
                                            testsupport::Sine(3000.0, 48000.0, 4 * 48000, 0.5f), 48000.0, 24);

    LumivexAudioProcessor processor;
    ListeningStation station(processor, false);
    station.Prepare(sampleRate, hostBlock);
    auto content = std::make_unique<StationComponent>(station, processor, nullptr);
    auto* strip = content.get();
    juce::DocumentWindow window("Vornell Lumivex", juce::Colours::black, 0);
    window.setContentOwned(content.release(), true);
    window.setVisible(true);
    ASSERT_TRUE(strip->OpenFile(song)) << strip->GetMessage();
    strip->SetTempo(120.0);
    Pump(100);

    auto* play = dynamic_cast<juce::Button*>(strip->findChildWithID("play"));
    ASSERT_NE(play, nullptr);
    play->triggerClick();
    Pump(100);
    EXPECT_TRUE(station.Player().IsPlaying());

    juce::AudioBuffer<float> device(2, hostBlock);
    const juce::AudioIODeviceCallbackContext context{};
    for (int done = 0; done < (int) sampleRate; done += hostBlock)
    {
        station.Player().Service();
        station.audioDeviceIOCallbackWithContext(nullptr, 0, device.getArrayOfWritePointers(), 2, hostBlock, context);
        if (done % (hostBlock * 32) == 0)
            Pump(5);
    }
    // The levels of that second, as the meter's next tick takes them.
    auto& meters = strip->Meters();
    meters.Refresh();
    EXPECT_GT(LevelMeter::Decibels(meters.output.rms), -12.0f);
    EXPECT_GT(LevelMeter::Decibels(meters.input.peak), -7.0f);
    EXPECT_NEAR(station.Player().GetPositionSeconds(), 1.0, 0.02);

    // What a user sees, for the README.
    Pump(40);
    const auto image = strip->createComponentSnapshot(strip->getLocalBounds(), true, 1.0f);
    const auto png = juce::File::getCurrentWorkingDirectory().getChildFile("artifacts/standalone.png");
    png.getParentDirectory().createDirectory();
    juce::FileOutputStream stream(png);
    if (stream.openedOk())
    {
        stream.setPosition(0);
        stream.truncate();
        juce::PNGImageFormat().writeImageToStream(image, stream);
    }
    folder.deleteRecursively();
}
