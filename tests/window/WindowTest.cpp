// The built module's editor in a real window (run under a virtual X server):
// fixed size, follows the host, opens and closes while audio runs.
#include "PluginHost.h"
#include "Signals.h"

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
    // No audio device and no DAW: the program must still start, show its window and keep running.
    juce::ChildProcess program;
    // The program's file name has a space: pass it as one argument.
    ASSERT_TRUE(program.start(juce::StringArray{LUMIVEX_STANDALONE}, juce::ChildProcess::wantStdErr));
    juce::Thread::sleep(3000);
    EXPECT_TRUE(program.isRunning()) << "exit code " << program.getExitCode() << ": " << program.readAllProcessOutput();
    program.kill();
}
