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
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <atomic>
#include <cstring>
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

namespace
{
// Another program's window, seen and driven as a desktop would: found by its title, given the
// focus, sent keys and mouse drags through the XTest extension, read back pixel by pixel, and
// asked to close.
class ProgramWindow
{
public:
    explicit ProgramWindow(const char* title, int timeoutMs = 15000)
    {
        display = XOpenDisplay(nullptr);
        if (display == nullptr)
            return;
        for (int waited = 0; waited < timeoutMs && window == 0; waited += 100)
        {
            window = Find(DefaultRootWindow(display), title);
            if (window == 0)
                juce::Thread::sleep(100);
        }
    }
    ~ProgramWindow()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }
    bool Found() const { return window != 0; }

    /** What a window manager does when the user activates the window. */
    void Focus()
    {
        XRaiseWindow(display, window);
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XSync(display, False);
    }
    void Key(KeySym key)
    {
        const auto code = XKeysymToKeycode(display, key);
        XTestFakeKeyEvent(display, code, True, 0);
        XTestFakeKeyEvent(display, code, False, 0);
        XSync(display, False);
    }
    /** A drag with the left button from one point of the window to another. */
    void Drag(juce::Point<int> from, juce::Point<int> to)
    {
        const auto origin = Origin();
        XTestFakeMotionEvent(display, -1, origin.x + from.x, origin.y + from.y, 0);
        XTestFakeButtonEvent(display, 1, True, 0);
        for (int step = 1; step <= 10; ++step)
        {
            const auto at = from + (to - from) * step / 10;
            XTestFakeMotionEvent(display, -1, origin.x + at.x, origin.y + at.y, 0);
            XSync(display, False);
            juce::Thread::sleep(20);
        }
        XTestFakeButtonEvent(display, 1, False, 0);
        XSync(display, False);
    }
    /** The pixels of an area of the window. */
    std::vector<unsigned long> Pixels(juce::Rectangle<int> area)
    {
        std::vector<unsigned long> pixels;
        if (XImage* image = XGetImage(display, window, area.getX(), area.getY(), (unsigned) area.getWidth(),
                                      (unsigned) area.getHeight(), AllPlanes, ZPixmap))
        {
            for (int y = 0; y < area.getHeight(); ++y)
                for (int x = 0; x < area.getWidth(); ++x)
                    pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFFul);
            XDestroyImage(image);
        }
        return pixels;
    }
    /** Waits until an area shows `expected` (or stops showing it, with `equal` false). */
    bool WaitFor(juce::Rectangle<int> area, const std::vector<unsigned long>& expected, bool equal, int timeoutMs)
    {
        for (int waited = 0; waited <= timeoutMs; waited += 50)
        {
            if ((Pixels(area) == expected) == equal)
                return true;
            juce::Thread::sleep(50);
        }
        return false;
    }
    /** The close button of a window manager's title bar. */
    void Close()
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) XInternAtom(display, "WM_DELETE_WINDOW", False);
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
        XSync(display, False);
    }

private:
    ::Window Find(::Window under, const char* title)
    {
        // JUCE writes the title as UTF-8, which XFetchName does not return: read the property as it is.
        XTextProperty name{};
        if (XGetWMName(display, under, &name) != 0 && name.value != nullptr)
        {
            const bool match = std::strcmp(reinterpret_cast<const char*>(name.value), title) == 0;
            XFree(name.value);
            XWindowAttributes attributes;
            if (match && XGetWindowAttributes(display, under, &attributes) && attributes.map_state == IsViewable)
                return under;
        }
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        ::Window found = 0;
        if (XQueryTree(display, under, &root, &parent, &children, &count) != 0)
        {
            for (unsigned i = 0; i < count && found == 0; ++i)
                found = Find(children[i], title);
            if (children != nullptr)
                XFree(children);
        }
        return found;
    }
    juce::Point<int> Origin()
    {
        int x = 0, y = 0;
        ::Window child = 0;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
        return {x, y};
    }

    Display* display = nullptr;
    ::Window window = 0;
};

// A JACK server of the test's own, on the dummy backend: the program's audio device, running in real
// time without a sound card.
class JackServer
{
public:
    JackServer() : name("lumivex-test-" + juce::String(juce::Time::currentTimeMillis() % 100000000))
    {
        if (!juce::File("/usr/bin/jackd").existsAsFile())
            return;
        server.start(juce::StringArray{"/usr/bin/jackd", "-r", "-n", name, "-d", "dummy", "-r", "48000", "-p", "512"},
                     juce::ChildProcess::wantStdErr | juce::ChildProcess::wantStdOut);
        for (int waited = 0; waited < 10000 && !running; waited += 200)
        {
            juce::Thread::sleep(200);
            running = testsupport::RunProcess({"jack_lsp", "-s", name}, 5000).output.contains("system:playback_1");
        }
    }
    ~JackServer() { server.kill(); }
    bool Running() const { return running; }
    const juce::String name;

private:
    juce::ChildProcess server;
    bool running = false;
};

// The environment of the real program: a home and a configuration folder of its own. Under
// AddressSanitizer its leak check is off: the audio libraries it opens (ALSA, JACK) keep memory to the
// end and are unloaded before the check, so their allocations cannot be told from ours there. Our own
// code's leaks are checked where the station runs in the test programs themselves.
juce::StringPairArray ProgramEnvironment(const juce::File& home, const juce::File& config)
{
    juce::StringPairArray environment;
    environment.set("HOME", home.getFullPathName());
    environment.set("XDG_CONFIG_HOME", config.getFullPathName());
#if LUMIVEX_SANITIZED
    environment.set("ASAN_OPTIONS", "detect_leaks=0");
#endif
    return environment;
}

// Where the program's settings are, as the test gives it a configuration folder of its own.
juce::File Settings(const juce::File& config) { return config.getChildFile("Vornell Lumivex.settings"); }

// The program's strip, as laid out by StationComponent: the buttons of the first row, the time, the timeline.
const juce::Rectangle<int> playArea{76, 8, 56, 20}, loopArea{140, 8, 56, 20}, timeArea{200, 36, 120, 20};
} // namespace

TEST(Window, StandaloneMistakesEndTheProgramBeforeAnyWindow)
{
    // Run without a display: a mistake found before the window must be reported as itself, not as the
    // missing display.
    const auto folder = juce::File::createTempFile("lumivex-standalone");
    ASSERT_TRUE(folder.createDirectory());
    const auto song = testsupport::WriteWav(folder.getChildFile("song.wav"),
                                            testsupport::Sine(3000.0, 44100.0, 6 * 44100, 0.3f), 44100.0, 16);
    const auto text = folder.getChildFile("notes.wav");
    text.replaceWithText("not audio");
    const auto path = song.getFullPathName();
    struct Case
    {
        juce::StringArray args;
        int exitCode;
        const char* says;
    };
    const Case cases[] = {
        {{"--help"}, 0, "--loop A:B"},
        {{folder.getChildFile("missing.wav").getFullPathName()}, 1, "missing.wav: there is no such file"},
        {{text.getFullPathName()}, 1, "notes.wav: not an audio file"},
        {{path, "--loop", "17:20"}, 2, "goes past the end of song.wav, which has 3 bars"},
        {{path, "--loop", "1:2:3"}, 2, "--loop wants bars A:B"},
        {{path, "--bpm", "0.5"}, 2, "--bpm wants a tempo from 1 to 999"},
        {{path, "--time-signature", "3/4/5"}, 2, "--time-signature wants N/D"},
        {{path, "--time-signature", "99/4"}, 2, "--time-signature wants N/D"},
        {{path, "--loop", "2:3"}, 1, "no display"},
        {{}, 1, "no display"},
    };
    juce::StringPairArray environment;
    environment.set("DISPLAY", "");
    environment.set("XDG_CONFIG_HOME", folder.getChildFile("config").getFullPathName());
    for (const auto& c : cases)
    {
        juce::StringArray command{LUMIVEX_STANDALONE};
        command.addArray(c.args);
        const auto outcome = testsupport::RunProcess(command, 30000, environment);
        EXPECT_TRUE(outcome.ExitedWith(c.exitCode) && outcome.output.contains(c.says))
            << c.args.joinIntoString(" ") << ": " << outcome.Describe();
    }
    folder.deleteRecursively();
}

TEST(Window, StandaloneProgramRunsWithoutAnAudioDeviceAndRemembersItsSettings)
{
    // No audio device and no DAW: the program starts, shows its window with the file and options of its
    // command line, and closes when asked, keeping its settings where XDG_CONFIG_HOME says.
    const auto folder = juce::File::createTempFile("lumivex-standalone");
    ASSERT_TRUE(folder.createDirectory());
    const auto config = folder.getChildFile("config");
    const auto song = testsupport::WriteWav(folder.getChildFile("song.wav"),
                                            testsupport::Sine(3000.0, 44100.0, 5 * 44100, 0.3f), 44100.0, 16);
    const auto environment = ProgramEnvironment(folder, config);
    testsupport::ProcessOutcome outcome;
    std::thread run(
        [&]
        {
            outcome = testsupport::RunProcess({LUMIVEX_STANDALONE, song.getFullPathName(), "--bpm", "128",
                                               "--time-signature", "3/4", "--loop", "2:3"},
                                              60000, environment);
        });
    {
        ProgramWindow window("Vornell Lumivex");
        EXPECT_TRUE(window.Found());
        juce::Thread::sleep(1000);
        if (window.Found())
            window.Close();
    }
    run.join();
    EXPECT_TRUE(outcome.ExitedWith(0)) << outcome.Describe();
    const auto settings = juce::parseXML(Settings(config));
    ASSERT_NE(settings, nullptr) << Settings(config).getFullPathName();
    const auto value = [&](const char* name)
    {
        for (auto* element : settings->getChildIterator())
            if (element->getStringAttribute("name") == name)
                return element->getStringAttribute("val");
        return juce::String();
    };
    EXPECT_EQ(value("lastFile"), song.getFullPathName());
    EXPECT_EQ(value("tempo"), "128");
    EXPECT_EQ(value("timeSignature"), "3/4");
    EXPECT_TRUE(value("windowPosition").endsWith(" 480 466")) << value("windowPosition");
    EXPECT_FALSE(folder.getChildFile(".config").exists()) << "XDG_CONFIG_HOME is where the settings go";
    folder.deleteRecursively();
}

TEST(Window, TheRealProgramPlaysStopsAndLoopsLikeAPlayer)
{
    // The program as a user meets it, on a JACK server of its own: space right after the start plays,
    // the end of the file stops, space at the end plays again from the start, Home goes to the start,
    // and a loop dragged on the timeline lights the Loop button.
    JackServer jack;
    if (!jack.Running())
        GTEST_SKIP() << "no JACK server (Debian package jackd2): the program has no device to play on here";
    const auto folder = juce::File::createTempFile("lumivex-player");
    ASSERT_TRUE(folder.createDirectory());
    const auto config = folder.getChildFile("config");
    ASSERT_TRUE(config.createDirectory());
    // The device the program plays on: JACK's, as Audio... would have remembered it.
    Settings(config).replaceWithText(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"audioSetup\">\n"
        "    <DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" audioInputDeviceName=\"system\"/>\n"
        "  </VALUE>\n</PROPERTIES>\n");
    const auto song = testsupport::WriteWav(folder.getChildFile("song.wav"),
                                            testsupport::Sine(3000.0, 48000.0, 3 * 24000, 0.3f), 48000.0, 16);
    auto environment = ProgramEnvironment(folder, config);
    environment.set("JACK_DEFAULT_SERVER", jack.name);
    testsupport::ProcessOutcome outcome;
    std::thread run(
        [&] {
            outcome = testsupport::RunProcess({LUMIVEX_STANDALONE, song.getFullPathName()}, 90000, environment);
        });
    ProgramWindow window("Vornell Lumivex");
    EXPECT_TRUE(window.Found());
    if (window.Found())
    {
        juce::Thread::sleep(500);
        const auto stopped = window.Pixels(playArea), loopOff = window.Pixels(loopArea);
        const auto atStart = window.Pixels(timeArea);

        window.Focus();
        window.Key(XK_space);
        EXPECT_TRUE(window.WaitFor(playArea, stopped, false, 2000)) << "space right after the start plays";
        EXPECT_TRUE(window.WaitFor(playArea, stopped, true, 5000)) << "the end of the file (1.5 s) stops";
        window.Key(XK_space);
        EXPECT_TRUE(window.WaitFor(playArea, stopped, false, 2000)) << "space at the end plays again";
        EXPECT_TRUE(window.WaitFor(timeArea, atStart, false, 2000)) << "from the start, and on";
        window.Key(XK_space);
        EXPECT_TRUE(window.WaitFor(playArea, stopped, true, 2000)) << "space pauses";
        window.Key(XK_Home);
        EXPECT_TRUE(window.WaitFor(timeArea, atStart, true, 2000)) << "Home goes to the start";

        window.Drag({60, 100}, {300, 100});
        EXPECT_TRUE(window.WaitFor(loopArea, loopOff, false, 2000)) << "a loop dragged out lights Loop";
        window.Close();
    }
    run.join();
    EXPECT_TRUE(outcome.ExitedWith(0)) << outcome.Describe();
    EXPECT_FALSE(outcome.output.contains("no audio device")) << outcome.Describe();
    folder.deleteRecursively();
}

TEST(Window, ListeningStationPlaysAFileAndShowsItsLevel)
{
    // The Standalone program's window content, on the desktop, with a file opened at 120 per minute and
    // bars 2 to 3 looped: "Play" pressed through the component tree, a second of the device's callbacks,
    // the waveform, the meters, then silence after a pause.
    const auto folder = juce::File::createTempFile("lumivex-station");
    ASSERT_TRUE(folder.createDirectory());
    // Ten seconds of something like music: a low thump on every beat and a hiss on the off-beats.
    juce::AudioBuffer<float> music(2, 10 * 48000);
    juce::Random random(3);
    for (int i = 0; i < music.getNumSamples(); ++i)
    {
        const double t = i / 48000.0, beat = std::fmod(t, 0.5);
        const double thump = 0.6 * std::exp(-beat * 12.0) * std::sin(juce::MathConstants<double>::twoPi * 70.0 * t);
        const double hiss =
            beat > 0.25 ? 0.1 * std::exp(-(beat - 0.25) * 30.0) * (random.nextFloat() * 2.0 - 1.0) : 0.0;
        const double tone = 0.15 * std::sin(juce::MathConstants<double>::twoPi * 3000.0 * t);
        for (int c = 0; c < 2; ++c)
            music.setSample(c, i, (float) (thump + hiss + tone));
    }
    const auto song = testsupport::WriteWav(folder.getChildFile("mix.wav"), music, 48000.0, 24);

    LumivexAudioProcessor processor;
    ListeningStation station(processor, false);
    station.Prepare(sampleRate, hostBlock);
    testsupport::SetParameter(processor, "speedh", 1.0f);
    auto content = std::make_unique<StationComponent>(station, processor, nullptr);
    auto* strip = content.get();
    juce::DocumentWindow window("Vornell Lumivex", juce::Colours::black, 0);
    window.setContentOwned(content.release(), true);
    window.setVisible(true);
    ASSERT_TRUE(strip->OpenFile(song)) << strip->GetMessage();
    strip->SetTempo(120.0);
    strip->LoopBars(2, 3);
    auto* timeline = dynamic_cast<Timeline*>(strip->findChildWithID("timeline"));
    ASSERT_NE(timeline, nullptr);
    // The waveform is read on a thread of its own; the file can be played meanwhile.
    for (int waited = 0; waited < 10000 && !timeline->IsWaveformReady(); waited += 50)
        Pump(50);
    EXPECT_TRUE(timeline->IsWaveformReady());

    auto* play = dynamic_cast<juce::Button*>(strip->findChildWithID("play"));
    ASSERT_NE(play, nullptr);
    play->triggerClick();
    Pump(100);
    EXPECT_TRUE(station.Player().IsPlaying());

    juce::AudioBuffer<float> device(2, hostBlock);
    const juce::AudioIODeviceCallbackContext context{};
    const auto callbacks = [&](int samples)
    {
        for (int done = 0; done < samples; done += hostBlock)
        {
            station.Player().Service();
            station.audioDeviceIOCallbackWithContext(nullptr, 0, device.getArrayOfWritePointers(), 2, hostBlock,
                                                     context);
            if (done % (hostBlock * 32) == 0)
                Pump(5);
        }
    };
    callbacks((int) (1.5 * sampleRate));
    // The levels of the last stretch, as the meter's next tick takes them.
    auto& meters = strip->Meters();
    meters.Refresh();
    EXPECT_GT(LevelMeter::Decibels(meters.output.peak), -20.0f);
    EXPECT_GT(LevelMeter::Decibels(meters.input.peak), -7.0f);
    EXPECT_NEAR(station.Player().GetPositionSeconds(), 3.5, 0.02);
    const auto loopButton = dynamic_cast<juce::Button*>(strip->findChildWithID("loop"));
    ASSERT_NE(loopButton, nullptr);
    EXPECT_TRUE(loopButton->getToggleState());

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

    // The input's message fits the strip and leaves with the input.
    auto* source = dynamic_cast<juce::ComboBox*>(strip->findChildWithID("source"));
    auto* message = dynamic_cast<juce::Label*>(strip->findChildWithID("message"));
    ASSERT_TRUE(source != nullptr && message != nullptr);
    const auto fileMessage = strip->GetMessage();
    source->setSelectedId(2, juce::sendNotificationSync);
    EXPECT_TRUE(strip->GetMessage().contains("muted")) << strip->GetMessage();
    EXPECT_LE(juce::GlyphArrangement::getStringWidth(message->getFont(), strip->GetMessage()),
              (float) message->getBorderSize().subtractedFrom(message->getLocalBounds()).getWidth());
    source->setSelectedId(1, juce::sendNotificationSync);
    EXPECT_EQ(strip->GetMessage(), fileMessage);

    // Paused, the meters fall to silence and say so, instead of ever smaller numbers.
    play->triggerClick();
    for (int tick = 0; tick < 150; ++tick)
    {
        callbacks(1600);
        meters.Refresh();
    }
    EXPECT_EQ(LevelMeter::Text(meters.input.peak), "-inf");
    EXPECT_EQ(LevelMeter::Text(meters.output.rms), "-inf");
    folder.deleteRecursively();
}
