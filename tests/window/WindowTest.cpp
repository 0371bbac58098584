// The built module's editor in a real window (run under a virtual X server):
// fixed size, follows the host, opens and closes while audio runs.
#include "ChildProcessRun.h"
#include "DrumPattern.h"
#include "JackServer.h"
#include "ListeningStation.h"
#include "PluginHost.h"
#include "PluginProcessor.h"
#include "Screenshots.h"
#include "Signals.h"
#include "StationColours.h"
#include "StationComponent.h"
#include "StationDevices.h"
#include "ToleratedAssertion.h"
#include "X11Desktop.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

using testsupport::Describe;
using testsupport::ProgramWindow;
using testsupport::Pump;
using testsupport::WindowPixels;

namespace
{
const juce::String bundle = juce::File(LUMIVEX_VST3_BUNDLE).getFullPathName();
constexpr double sampleRate = 48000.0;
constexpr int hostBlock = 256;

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

    // Host automation shows at the editor's next refresh (1/30 s) without any message from the host. On a
    // loaded machine under the sanitizers that refresh comes late: the pixels are read until they change.
    // A new editor's knobs start at 0 until its first refresh, which on such a machine may come after the
    // first picture: the value set here is neither 0 nor the default, so the knob turns either way.
    testsupport::SetParameter(*plugin, "speedh", 1.0f);
    testsupport::SetParameter(*plugin, "bloksize", 0.25f);
    const auto knobPixelsChanged = [&](const WindowPixels& now)
    {
        int changed = 0;
        for (int y = 80; y < 160; ++y)
            for (int x = 160; x < 245; ++x)
                changed += before.At(x, y) != now.At(x, y) ? 1 : 0;
        return changed;
    };
    for (int waited = 0; waited < 10000; waited += 50)
    {
        Pump(50);
        const WindowPixels now(*editor);
        if (now.Valid() && now.At(20, 125) == 0x606060u && knobPixelsChanged(now) > 50)
            break;
    }
    WindowPixels after(*editor);
    ASSERT_TRUE(after.Valid());
    EXPECT_EQ(after.At(20, 125), 0x606060u);
    EXPECT_GT(knobPixelsChanged(after), 50) << "the Block Size knob turned";

    editor.reset();
    Pump(50);
}

TEST(Window, OpeningTheEditorStartsNoProgram)
{
    // A plug-in must not fork inside a DAW. JUCE's window system asked the desktop for dark mode and the
    // display scale by starting gsettings and dconf, and waited for them on the message thread (twice:
    // the host's JUCE and the module's). strace lists every program this process and its children start
    // while the test above loads the module and opens its editor: only the test itself may be there.
    if (juce::SystemStats::getEnvironmentVariable("LUMIVEX_UNDER_STRACE", {}) == "1")
        GTEST_SKIP() << "the traced run itself";
    if (!juce::File("/usr/bin/strace").existsAsFile())
        GTEST_SKIP() << "strace is not installed (Debian package strace)";
    if (!juce::File("/usr/bin/gsettings").existsAsFile())
        GTEST_SKIP() << "gsettings is not installed (Debian package libglib2.0-bin): there is nothing to start";
    const auto log = juce::File::createTempFile("lumivex-execve");
    juce::StringPairArray environment;
    environment.set("LUMIVEX_UNDER_STRACE", "1");
#if LUMIVEX_SANITIZED
    // LeakSanitizer cannot run under ptrace and fails the traced run at exit.
    environment.set("ASAN_OPTIONS", "detect_leaks=0");
#endif
    const auto traced = testsupport::RunProcess(
        {"/usr/bin/strace", "-f", "-qq", "-e", "trace=execve,execveat", "-o", log.getFullPathName(),
         juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName(),
         "--gtest_filter=Window.FixedSizeEditorFollowsTheHost"},
        120000, environment);
    if (traced.output.contains("PTRACE_TRACEME") || traced.output.contains("ptrace(PTRACE"))
        GTEST_SKIP() << "strace may not trace here: " << traced.output.substring(0, 300);
    ASSERT_TRUE(traced.ExitedWith(0)) << traced.Describe();
    ASSERT_TRUE(traced.output.contains("[  PASSED  ] 1 test")) << traced.output;
    juce::StringArray started;
    for (const auto& line : juce::StringArray::fromLines(log.loadFileAsString()))
        if (line.contains(" execve(") || line.contains(" execveat("))
            started.add(line.substring(0, 160));
    log.deleteFile();
    ASSERT_GE(started.size(), 1) << "strace saw the test itself start";
    EXPECT_EQ(started.size(), 1) << started.joinIntoString("\n");
}

TEST(Window, TheLv2EditorsChangesReachTheHostThroughItsPorts)
{
    // An LV2 host's controls are its control ports: what the user does in the plug-in's own editor must
    // reach them through the UI's write function (and touch, for a drag), or the host's controls and
    // automation would not follow. The test is the host: it loads the bundle's binary, embeds the UI in
    // a window of its own and drives it as a user would, through the X server.
    const juce::File lv2(LUMIVEX_LV2_BUNDLE);
    void* library =
        dlopen(lv2.getChildFile("libVornell Lumivex.so").getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto plugin = reinterpret_cast<LV2_Descriptor_Function>(dlsym(library, "lv2_descriptor"))(0);
    const auto ui = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(library, "lv2ui_descriptor"))(0);
    ASSERT_TRUE(plugin != nullptr && ui != nullptr);

    struct Host
    {
        std::mutex lock;
        std::map<std::string, LV2_URID> ids;
        std::vector<std::pair<uint32_t, float>> writes;
        std::vector<std::pair<uint32_t, bool>> touches;
    } host;
    LV2_URID_Map map{&host, [](LV2_URID_Map_Handle h, const char* uri)
                     {
                         auto& self = *static_cast<Host*>(h);
                         const std::lock_guard<std::mutex> guard(self.lock);
                         return self.ids.emplace(uri, (LV2_URID) self.ids.size() + 1).first->second;
                     }};
    const LV2_Feature mapFeature{LV2_URID__map, &map};
    const LV2_Feature* pluginFeatures[] = {&mapFeature, nullptr};
    const auto bundlePath = (lv2.getFullPathName() + "/").toStdString();
    LV2_Handle instance = plugin->instantiate(plugin, 48000.0, bundlePath.c_str(), pluginFeatures);
    ASSERT_NE(instance, nullptr);

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "run under xvfb-run";
    const ::Window parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 100, 100, 400, 300, 0, 0, 0);
    XMapWindow(display, parent);
    XSync(display, False);

    LV2UI_Touch touch{&host, [](LV2UI_Feature_Handle h, uint32_t port, bool grabbed)
                      { static_cast<Host*>(h)->touches.emplace_back(port, grabbed); }};
    const LV2_Feature parentFeature{LV2_UI__parent, (void*) parent};
    const LV2_Feature accessFeature{LV2_INSTANCE_ACCESS_URI, instance};
    const LV2_Feature touchFeature{LV2_UI__touch, &touch};
    const LV2_Feature idleFeature{LV2_UI__idleInterface, nullptr};
    const LV2_Feature* uiFeatures[] = {&mapFeature,   &parentFeature, &accessFeature,
                                       &touchFeature, &idleFeature,   nullptr};
    const auto write =
        [](LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
    {
        if (protocol == 0 && size == sizeof(float))
            static_cast<Host*>(controller)->writes.emplace_back(port, *static_cast<const float*>(buffer));
    };
    LV2UI_Widget widget = nullptr;
    LV2UI_Handle editor = ui->instantiate(ui, "https://vornell.example/plugins/lumivex", bundlePath.c_str(), write,
                                          &host, &widget, uiFeatures);
    ASSERT_NE(editor, nullptr);
    const auto* idle = static_cast<const LV2UI_Idle_Interface*>(ui->extension_data(LV2_UI__idleInterface));
    ASSERT_NE(idle, nullptr);
    const auto pump = [&](int milliseconds)
    {
        for (int waited = 0; waited < milliseconds; waited += 10)
        {
            idle->idle(editor);
            juce::Thread::sleep(10);
        }
    };
    pump(500);

    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates(display, parent, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    const auto press = [&](int px, int py, int dy)
    {
        XTestFakeMotionEvent(display, -1, x + px, y + py, 0);
        XTestFakeButtonEvent(display, 1, True, 0);
        XSync(display, False);
        pump(100);
        for (int step = 1; step <= 4 && dy != 0; ++step)
        {
            XTestFakeMotionEvent(display, -1, x + px, y + py + dy * step / 4, 0);
            XSync(display, False);
            pump(50);
        }
        XTestFakeButtonEvent(display, 1, False, 0);
        XSync(display, False);
        pump(200);
    };
    // "Half Speed" (the second button) on; the "Block Size" knob dragged up, towards shorter blocks.
    press(80, 137, 0);
    press(215, 130, -60);

    constexpr uint32_t halfSpeedPort = 10, blockSizePort = 13; // after 4 audio, 2 atom and 3 designated ports
    bool halfSpeedOn = false;
    float lastBlockSize = -1.0f;
    for (const auto& [port, value] : host.writes)
    {
        halfSpeedOn |= port == halfSpeedPort && juce::exactlyEqual(value, 1.0f);
        if (port == blockSizePort)
            lastBlockSize = value;
    }
    EXPECT_TRUE(halfSpeedOn) << host.writes.size() << " port writes";
    EXPECT_GT(lastBlockSize, 3.0f) << "the knob's new mode, as the port's integer";
    const std::vector<std::pair<uint32_t, bool>> gesture{{blockSizePort, true}, {blockSizePort, false}};
    EXPECT_EQ(host.touches, gesture);

    ui->cleanup(editor);
    plugin->cleanup(instance);
    XDestroyWindow(display, parent);
    XCloseDisplay(display);
    dlclose(library);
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
        EXPECT_NE(editor, nullptr) << i;
        if (editor == nullptr)
            break; // not returning: the audio thread is still to be joined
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

/** One value of the settings the program writes twice a second, or nothing yet. */
juce::String SettingValue(const juce::File& config, const char* name)
{
    if (const auto settings = juce::parseXML(Settings(config)))
        for (auto* element : settings->getChildIterator())
            if (element->getStringAttribute("name") == name)
                return element->getStringAttribute("val");
    return {};
}

/** The tempo the program keeps in its settings once it is within `tolerance` of `expected`, or the last one
    read when `patience` ran out: the analysis runs on a thread of its own. */
double SettledTempo(const juce::File& config, double expected, double tolerance, int patience)
{
    for (int waited = 0; waited < patience; waited += 100)
    {
        if (std::abs(SettingValue(config, "tempo").getDoubleValue() - expected) <= tolerance)
            break;
        juce::Thread::sleep(100);
    }
    return SettingValue(config, "tempo").getDoubleValue();
}

/** A folder of the test's own with a configuration in which the program plays on JACK's device, as Audio...
    would have remembered it, and the environment that points the program at `jack`. */
struct JackProgramSetup
{
    explicit JackProgramSetup(const char* name, const testsupport::JackServer& jack)
        : folder(juce::File::createTempFile(name)), config(folder.getChildFile("config"))
    {
        config.createDirectory();
        Settings(config).replaceWithText(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"audioSetup\">\n"
            "    <DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" audioInputDeviceName=\"system\"/>\n"
            "  </VALUE>\n</PROPERTIES>\n");
        environment = ProgramEnvironment(folder, config);
        environment.set("JACK_DEFAULT_SERVER", jack.name);
    }
    ~JackProgramSetup() { folder.deleteRecursively(); }
    bool Ready() const { return config.isDirectory(); }

    const juce::File folder, config;
    juce::StringPairArray environment;
};

/** The real program run on a thread of its own while the test drives its window; Finish() waits for it to
    end. Also waits when a test ends early, so a failed assertion never leaves the thread running. */
class ProgramRun
{
public:
    ProgramRun(const juce::StringArray& command, int timeoutMs, const juce::StringPairArray& environment)
        : thread([this, command, timeoutMs, environment]
                 { outcome = testsupport::RunProcess(command, timeoutMs, environment); })
    {
    }
    ~ProgramRun()
    {
        if (thread.joinable())
            thread.join();
    }
    const testsupport::ProcessOutcome& Finish()
    {
        if (thread.joinable())
            thread.join();
        return outcome;
    }

private:
    testsupport::ProcessOutcome outcome;
    std::thread thread;
};

// The parts of the program's strip the tests read, where StationComponent lays them out at the size the
// program opens with (a little inside each, clear of its edges): taken from the component itself, in this
// process, so that a change of layout moves them too.
juce::Rectangle<int> StripArea(const char* id)
{
    static const auto layout = []
    {
        std::map<juce::String, juce::Rectangle<int>> areas;
        LumivexAudioProcessor processor;
        ListeningStation station(processor, false);
        const auto folder = juce::File::createTempFile("lumivex-layout");
        GridMemory grids(folder);
        FileGrid fileGrid(grids, [](const TempoMap&, MusicalTime::TimeSignature) {});
        StationComponent strip(station, processor, fileGrid, nullptr);
        for (auto* child : strip.getChildren())
            areas[child->getComponentID()] = child->getBounds();
        folder.deleteRecursively();
        return areas;
    }();
    const auto found = layout.find(id);
    EXPECT_NE(found, layout.end()) << "StationComponent has no part named " << id;
    return found != layout.end() ? found->second.reduced(2) : juce::Rectangle<int>();
}
juce::Rectangle<int> PlayArea() { return StripArea("play"); }
juce::Rectangle<int> LoopArea() { return StripArea("loop"); }
juce::Rectangle<int> TimeArea() { return StripArea("time"); }
juce::Rectangle<int> MessageArea() { return StripArea("message"); }
constexpr unsigned long stripGrey = 0x2B2B2B;

/** Drums at 128 with bar 1 after 0.37 s of silence, as a mix with a lead-in. */
} // namespace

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
    ProgramRun run(
        {LUMIVEX_STANDALONE, song.getFullPathName(), "--bpm", "128", "--time-signature", "3/4", "--loop", "2:3"}, 60000,
        environment);
    {
        ProgramWindow window("Vornell Lumivex");
        EXPECT_TRUE(window.Found());
        if (window.Found())
        {
            // Made larger: the timeline runs across the new width, and the editor keeps its 370 x 270 at the
            // bottom, in the middle (its black title bar, with the strip's grey on either side).
            // As a user would, only once the window shows its content: resized the moment it appeared, on a
            // loaded machine, the window kept the program's first layout and the program saved its first size.
            window.Settled(PlayArea(), 15000);
            window.Resize(900, 700);
            for (int waited = 0; waited < 10000 && window.Size() != juce::Rectangle<int>(900, 700); waited += 50)
                juce::Thread::sleep(50);
            EXPECT_EQ(window.Size(), juce::Rectangle<int>(900, 700));
            const juce::Rectangle<int> rulerRow{20, 64, 860, 1}, editorTop{263, 432, 374, 1};
            // The editor in the middle shows that the program has laid itself out again for the new width;
            // until then the new area is unpainted, and black.
            const auto editorInTheMiddle = [](const std::vector<unsigned long>& row)
            {
                return row.size() == 374u && row[0] == stripGrey && row[2] == 0x000000ul && row[371] == 0x000000ul &&
                       row[373] == stripGrey;
            };
            const auto top = window.Until(editorTop, editorInTheMiddle, 10000);
            EXPECT_TRUE(editorInTheMiddle(top)) << Describe(top, {0, 2, 371, 373});
            const auto greyIn = [](const std::vector<unsigned long>& row)
            { return row.empty() ? -1 : (int) std::count(row.begin(), row.end(), stripGrey); };
            const auto ruler = window.Until(
                rulerRow, [&](const auto& row) { return greyIn(row) == 0; }, 10000);
            EXPECT_EQ(greyIn(ruler), 0) << "the ruler spans the width";
            // Ctrl and the wheel zoom in at the pointer: the bar numbers spread out; the wheel alone scrolls.
            // (What the ruler showed is read before the wheel turns: read after, it may already be zoomed.)
            const auto unzoomed = window.Settled(rulerRow.withHeight(12), 5000);
            window.Wheel({450, 120}, true, true);
            EXPECT_TRUE(window.WaitFor(rulerRow.withHeight(12), unzoomed, false, 5000)) << "zoomed";
            const auto zoomed = window.Settled(rulerRow.withHeight(12), 5000);
            window.Wheel({450, 120}, false, false);
            EXPECT_TRUE(window.WaitFor(rulerRow.withHeight(12), zoomed, false, 5000)) << "scrolled";
            window.Close();
        }
    }
    const auto& outcome = run.Finish();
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
    EXPECT_TRUE(value("windowPosition").endsWith(" 900 700")) << "the size it was given: " << value("windowPosition");
    EXPECT_FALSE(folder.getChildFile(".config").exists()) << "XDG_CONFIG_HOME is where the settings go";
    folder.deleteRecursively();
}

namespace
{
/** The grid the program keeps for a file (its first knot's tempo and the signature), once it has one. */
struct KeptGrid
{
    double tempo = 0.0, origin = 0.0; // origin: bar 1, the first knot's seconds less its beats' worth
    juce::String signature;
    int knots = 0;
};

/** The one grid the program kept, in its folder of grids. */
std::optional<KeptGrid> ReadKeptGrid(const juce::File& grids)
{
    const auto files = grids.findChildFiles(juce::File::findFiles, false, "*.grid");
    const auto kept = files.size() == 1 ? juce::parseXML(files[0]) : nullptr;
    const auto* grid = kept != nullptr && kept->hasTagName("grid") ? kept.get() : nullptr;
    const auto* knot = grid != nullptr ? grid->getChildByName("knot") : nullptr;
    if (knot == nullptr)
        return std::nullopt;
    const double tempo = knot->getDoubleAttribute("tempo");
    return KeptGrid{tempo, knot->getDoubleAttribute("seconds") - knot->getDoubleAttribute("beats") * 60.0 / tempo,
                    grid->getStringAttribute("signature"), grid->getNumChildElements()};
}

/** Pixels in the warning's orange (red well above blue), where the strip's text is otherwise grey. */
long WarmPixels(const std::vector<unsigned long>& pixels)
{
    return (long) std::count_if(pixels.begin(), pixels.end(),
                                [](unsigned long p) { return (int) ((p >> 16) & 0xFF) - (int) (p & 0xFF) > 80; });
}

/** A grid key pressed in the window, then the window closed once the program has kept the user's grid. */
void KeyUntilTheGridIsKept(ProgramWindow& window, KeySym key, const juce::File& grids, int patience)
{
    window.Focus();
    window.Key(key);
    for (int waited = 0; waited < patience && !ReadKeptGrid(grids); waited += 100)
        juce::Thread::sleep(100);
    window.Close();
}
} // namespace

TEST(Window, TheRealProgramFindsTheBeatOfAFileWithALeadIn)
{
    // Opened without --bpm on a mix at 128 with 0.37 s before bar 1, the program finds the tempo (the tempo
    // it keeps in its settings) and bar 1; the bar lines moved a beat on with the full stop key and 10 ms
    // later with ] are the user's grid for the file, kept where the program keeps them: bar 1 one beat
    // and 10 ms after the downbeat found.
    const auto folder = juce::File::createTempFile("lumivex-beat");
    ASSERT_TRUE(folder.createDirectory());
    const auto config = folder.getChildFile("config");
    const auto song = testsupport::DrumsWithALeadIn(folder.getChildFile("mix.wav"));
    const auto environment = ProgramEnvironment(folder, config);
    ProgramRun run({LUMIVEX_STANDALONE, song.getFullPathName()}, 90000, environment);
    const auto grids = config.getChildFile("Vornell Lumivex grids");
    {
        ProgramWindow window("Vornell Lumivex");
        EXPECT_TRUE(window.Found());
        if (window.Found())
        {
            constexpr int patience = 30000;
            window.Settled(PlayArea(), patience);
            // The found tempo reaches the settings the program writes twice a second.
            EXPECT_NEAR(SettledTempo(config, 128.0, 0.05, patience), 128.0, 0.05) << "the tempo found";
            window.Focus();
            window.Key(XK_period);
            window.Key(XK_bracketright);
            for (int waited = 0; waited < patience && !ReadKeptGrid(grids); waited += 100)
                juce::Thread::sleep(100);
            window.Close();
        }
    }
    const auto& outcome = run.Finish();
    EXPECT_TRUE(outcome.ExitedWith(0)) << outcome.Describe();
    const auto kept = ReadKeptGrid(grids);
    ASSERT_TRUE(kept) << "the user's grid is kept";
    EXPECT_NEAR(kept->tempo, 128.0, 0.05);
    EXPECT_EQ(kept->knots, 1) << "one steady tempo";
    // The knot is bar 1: its seconds less its beats' worth at the tempo.
    EXPECT_NEAR(kept->origin, 0.37 + 60.0 / 128.0 + 0.010, 0.010);
    folder.deleteRecursively();
}

TEST(Window, TheRealProgramSaysWhenItIsUnsureAndTakesTheNextReadingOnAKey)
{
    // A charleston at 192 the analysis reads at 96 and is unsure of: the strip says so in the warning's
    // colour, first; N takes the next likeliest reading, twice the tempo, as the user's grid for the file.
    const auto folder = juce::File::createTempFile("lumivex-unsure");
    ASSERT_TRUE(folder.createDirectory());
    const auto config = folder.getChildFile("config");
    const auto song = folder.getChildFile("charleston.ogg");
    ASSERT_TRUE(juce::File(LUMIVEX_TEST_DATA).getChildFile("beat/charleston-192.ogg").copyFileTo(song));
    ProgramRun run({LUMIVEX_STANDALONE, song.getFullPathName()}, 90000, ProgramEnvironment(folder, config));
    const auto grids = config.getChildFile("Vornell Lumivex grids");
    {
        ProgramWindow window("Vornell Lumivex");
        EXPECT_TRUE(window.Found());
        if (window.Found())
        {
            constexpr int patience = 30000;
            window.Settled(PlayArea(), patience);
            const auto shown = window.Until(
                MessageArea(), [&](const auto& pixels) { return WarmPixels(pixels) > 40; }, patience);
            EXPECT_GT(WarmPixels(shown), 40) << "the strip says it is unsure in the warning's colour";
            KeyUntilTheGridIsKept(window, XK_n, grids, patience);
        }
    }
    const auto& outcome = run.Finish();
    EXPECT_TRUE(outcome.ExitedWith(0)) << outcome.Describe();
    const auto kept = ReadKeptGrid(grids);
    ASSERT_TRUE(kept) << "N makes the next reading the user's grid";
    EXPECT_NEAR(kept->tempo, 192.0, 0.5);
    folder.deleteRecursively();
}

TEST(Window, TheRealProgramCountsTheBeatsOfTheMetreItFinds)
{
    // A piece in 6/8: the program finds the metre, and the full stop key moves the bar lines by one of its
    // beats, a dotted quarter; the grid it keeps for the file says 6/8. With --time-signature 3/4 given, the
    // same key moves them by a quarter note.
    for (const bool given : {false, true})
    {
        const auto folder = juce::File::createTempFile("lumivex-metre");
        ASSERT_TRUE(folder.createDirectory());
        const auto config = folder.getChildFile("config");
        const auto song = folder.getChildFile("six-eight.ogg");
        ASSERT_TRUE(juce::File(LUMIVEX_TEST_DATA).getChildFile("beat/afrocuban-144.ogg").copyFileTo(song));
        juce::StringArray command{LUMIVEX_STANDALONE, song.getFullPathName()};
        if (given)
            command.addArray({"--time-signature", "3/4"});
        ProgramRun run(command, 90000, ProgramEnvironment(folder, config));
        const auto grids = config.getChildFile("Vornell Lumivex grids");
        {
            ProgramWindow window("Vornell Lumivex");
            EXPECT_TRUE(window.Found());
            if (window.Found())
            {
                constexpr int patience = 30000;
                window.Settled(PlayArea(), patience);
                // The found tempo reaches the settings before the key is pressed.
                SettledTempo(config, 144.0, 0.5, patience);
                KeyUntilTheGridIsKept(window, XK_period, grids, patience);
            }
        }
        const auto& outcome = run.Finish();
        EXPECT_TRUE(outcome.ExitedWith(0)) << outcome.Describe();
        const auto kept = ReadKeptGrid(grids);
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->signature, given ? "3/4" : "6/8");
        EXPECT_NEAR(kept->tempo, 144.0, 0.3);
        // Bar 1 was at the file's start: now one beat later.
        EXPECT_NEAR(kept->origin, (given ? 1.0 : 1.5) * 60.0 / 144.0, 0.02);
        folder.deleteRecursively();
    }
}

TEST(Window, TheRealProgramStartsOnAnyDamagedSettingsOrGridsAndSaysSo)
{
    // Saved files that once stopped the program at every start: it starts anyway, promptly, sets a damaged
    // file aside as NAME.damaged and says so in the strip (in the warning's colour); values past the limits are
    // not used; a last file that is a named pipe is not opened again.
    // (Made in a std::string: appending to a juce::String a hundred thousand times takes minutes.)
    const auto deep = [](const std::string& root, int levels)
    {
        std::string text = "<" + root + ">";
        for (int i = 0; i < levels; ++i)
            text += "<a>";
        return juce::String(text + "</" + root + ">");
    };
    std::string entries = "<PROPERTIES>";
    for (int i = 0; i < 100000; ++i)
        entries += "<VALUE name=\"key" + std::to_string(i) + "\" val=\"" + std::to_string(i) + "\"/>";
    const juce::String many(entries + "</PROPERTIES>");
    struct Case
    {
        const char* what;
        juce::String settings, grids;
        bool setsAside; // which file, if any, is set aside: the settings, else the grids
        bool pipe = false;
    };
    const Case cases[] = {
        {"settings nested 40,000 deep", deep("PROPERTIES", 40000), {}, true},
        {"settings of 100,000 entries", many, {}, true},
        {"grids nested 40,000 deep", {}, deep("grids", 40000), true},
        {"a grid tempo of 1e300 and a knot at 1e308",
         {},
         "<grids><grid key=\"k\"><knot seconds=\"1e308\" beats=\"0\" tempo=\"1e300\"/></grid></grids>",
         false},
        {"a last file that is a named pipe", {}, {}, false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto folder = juce::File::createTempFile("lumivex-damaged-settings");
        ASSERT_TRUE(folder.createDirectory());
        const auto config = folder.getChildFile("config");
        ASSERT_TRUE(config.createDirectory());
        // A former version's single file of grids, moved in at the start.
        const auto grids = config.getChildFile("Vornell Lumivex.grids");
        if (c.settings.isNotEmpty())
            Settings(config).replaceWithText(c.settings);
        if (c.grids.isNotEmpty())
            grids.replaceWithText(c.grids);
        if (c.pipe)
        {
            const auto pipe = folder.getChildFile("pipe.wav");
            ASSERT_EQ(mkfifo(pipe.getFullPathName().toRawUTF8(), 0600), 0);
            Settings(config).replaceWithText("<PROPERTIES><VALUE name=\"lastFile\" val=\"" + pipe.getFullPathName() +
                                             "\"/></PROPERTIES>");
        }
        const auto started = juce::Time::getMillisecondCounterHiRes();
        ProgramRun run({LUMIVEX_STANDALONE}, 90000, ProgramEnvironment(folder, config));
        {
            ProgramWindow window("Vornell Lumivex");
            EXPECT_TRUE(window.Found());
            if (window.Found())
            {
                // Without a file the strip's message is what shows first.
                window.Settled(MessageArea(), 30000);
                // (A generous bound for a loaded machine: these files took seconds to minutes, or for ever.)
                EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - started, 15000.0) << "it starts promptly";
                if (c.setsAside)
                {
                    EXPECT_GT(WarmPixels(window.Until(
                                  MessageArea(), [&](const auto& p) { return WarmPixels(p) > 40; }, 15000)),
                              40)
                        << "the strip says the file was reset";
                }
                window.Close();
            }
        }
        const auto& outcome = run.Finish();
        EXPECT_TRUE(outcome.ExitedWith(0)) << outcome.Describe();
        if (c.setsAside)
        {
            const auto& damaged = c.settings.isNotEmpty() ? Settings(config) : grids;
            EXPECT_TRUE(damaged.getSiblingFile(damaged.getFileName() + ".damaged").existsAsFile()) << "kept aside";
            EXPECT_TRUE(outcome.output.contains("were damaged (")) << outcome.output;
        }
        folder.deleteRecursively();
    }
}

TEST(Window, TheRealProgramPlaysStopsAndLoopsLikeAPlayer)
{
    // The program as a user meets it, on a JACK server of its own: space right after the start plays,
    // the end of the file stops, space at the end plays again from the start, Home goes to the start,
    // and a loop dragged on the timeline lights the Loop button.
    if (!testsupport::JackServer::Installed())
        GTEST_SKIP() << "no JACK server (Debian package jackd2): the program has no device to play on here";
    testsupport::JackServer jack("station-player");
    ASSERT_TRUE(jack.Running()) << jack.Output();
    const JackProgramSetup setup("lumivex-player", jack);
    ASSERT_TRUE(setup.Ready());
    const auto song = testsupport::WriteWav(setup.folder.getChildFile("song.wav"),
                                            testsupport::Sine(3000.0, 48000.0, 3 * 24000, 0.3f), 48000.0, 16);
    ProgramRun run({LUMIVEX_STANDALONE, song.getFullPathName()}, 90000, setup.environment);
    ProgramWindow window("Vornell Lumivex");
    EXPECT_TRUE(window.Found());
    if (window.Found())
    {
        // Each step waits for the program's state as the window shows it, as long as a busy machine
        // takes (it goes on as soon as the state is there): never a fixed time.
        constexpr int patience = 30000;
        const auto stopped = window.Settled(PlayArea(), patience), loopOff = window.Pixels(LoopArea());
        const auto atStart = window.Pixels(TimeArea());

        window.Focus();
        window.Key(XK_space);
        EXPECT_TRUE(window.WaitFor(PlayArea(), stopped, false, patience)) << "space right after the start plays";
        EXPECT_TRUE(window.WaitFor(PlayArea(), stopped, true, patience)) << "the end of the file (1.5 s) stops";
        window.Key(XK_space);
        EXPECT_TRUE(window.WaitFor(PlayArea(), stopped, false, patience)) << "space at the end plays again";
        EXPECT_TRUE(window.WaitFor(TimeArea(), atStart, false, patience)) << "from the start, and on";
        window.Key(XK_space);
        EXPECT_TRUE(window.WaitFor(PlayArea(), stopped, true, patience)) << "space pauses";
        window.Key(XK_Home);
        EXPECT_TRUE(window.WaitFor(TimeArea(), atStart, true, patience)) << "Home goes to the start";

        window.Drag({60, 100}, {300, 100});
        EXPECT_TRUE(window.WaitFor(LoopArea(), loopOff, false, patience)) << "a loop dragged out lights Loop";
        window.Close();
    }
    const auto& outcome = run.Finish();
    EXPECT_TRUE(outcome.ExitedWith(0)) << outcome.Describe();
    EXPECT_FALSE(outcome.output.contains("no audio device")) << outcome.Describe();
}

TEST(Window, TheRealProgramReadsANewBounceAgainAndPlaysOnWhenTheFileGoes)
{
    // Playing on a JACK server of its own: a quiet mix is replaced by a loud new bounce (written beside it
    // and moved over it, as exporters do): the program reads it again and what is heard changes (the output
    // meter grows). Then the file is deleted: it plays on (the clock moves) and says so.
    if (!testsupport::JackServer::Installed())
        GTEST_SKIP() << "no JACK server (Debian package jackd2): the program has no device to play on here";
    testsupport::JackServer jack("station-bounce");
    ASSERT_TRUE(jack.Running()) << jack.Output();
    const JackProgramSetup setup("lumivex-bounce", jack);
    ASSERT_TRUE(setup.Ready());
    const auto song = testsupport::WriteWav(setup.folder.getChildFile("mix.wav"),
                                            testsupport::Sine(440.0, 48000.0, 40 * 48000, 0.02f), 48000.0, 16);
    ProgramRun run({LUMIVEX_STANDALONE, song.getFullPathName()}, 90000, setup.environment);
    ProgramWindow window("Vornell Lumivex");
    EXPECT_TRUE(window.Found());
    if (window.Found())
    {
        constexpr int patience = 30000;
        // The output meter's bar, and the strip's message, at the program's normal size.
        const juce::Rectangle<int> outMeter{38, 378, 440, 1};
        const auto stopped = window.Settled(PlayArea(), patience);
        window.Focus();
        window.Key(XK_space);
        EXPECT_TRUE(window.WaitFor(PlayArea(), stopped, false, patience)) << "playing";
        // A meter's bar grows from the left in its own colour over the darker well: its length in pixels. (An
        // empty meter is one colour end to end too, so the bar is known by its colour, not by its run.)
        const auto lit = [bar = StationColours::rms.getARGB() & 0xFFFFFFul](const std::vector<unsigned long>& row) {
            return (int) (std::find_if(row.begin(), row.end(), [bar](unsigned long p) { return p != bar; }) -
                          row.begin());
        };
        // (The meter moves all the time, and the first output may come late on a loaded machine: read once it
        // shows the quiet mix, not once it stops moving.)
        const auto quiet = lit(window.Until(
            outMeter, [&](const auto& row) { return lit(row) > 0; }, patience));
        EXPECT_GT(quiet, 0) << "the quiet mix is heard";
        const auto bounce = testsupport::WriteWav(setup.folder.getChildFile("bounce.wav"),
                                                  testsupport::Sine(2000.0, 48000.0, 40 * 48000, 0.8f), 48000.0, 16);
        const auto playingMessage = window.Pixels(MessageArea());
        ASSERT_TRUE(bounce.moveFileTo(song));
        EXPECT_TRUE(window.WaitFor(MessageArea(), playingMessage, false, patience))
            << "the strip says it was read again";
        const auto loud = window.Until(
            outMeter, [&](const auto& row) { return lit(row) > quiet + 100; }, patience);
        EXPECT_GT(lit(loud), quiet + 100) << "the new bounce is heard (the meter had " << quiet << " lit pixels)";

        const auto before = window.Settled(MessageArea(), patience);
        ASSERT_TRUE(song.deleteFile());
        EXPECT_TRUE(window.WaitFor(MessageArea(), before, false, patience)) << "the strip says the file has gone";
        const auto time = window.Pixels(TimeArea());
        EXPECT_TRUE(window.WaitFor(TimeArea(), time, false, patience)) << "and it plays on";
        EXPECT_FALSE(window.WaitFor(PlayArea(), stopped, true, 2000)) << "still playing";
        window.Close();
    }
    const auto& outcome = run.Finish();
    EXPECT_TRUE(outcome.ExitedWith(0)) << outcome.Describe();
}

TEST(Window, ListeningStationPlaysAFileAndShowsItsLevel)
{
    // The Standalone program's window content, on the desktop, with a file opened at 120 per minute and
    // bars 2 to 3 looped: "Play" pressed through the component tree, a second of the device's callbacks,
    // the waveform, the meters, then silence after a pause; then a file of six channels.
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
    GridMemory grids(folder.getChildFile("grids"));
    FileGrid fileGrid(grids,
                      [&station](const TempoMap& grid, MusicalTime::TimeSignature signature)
                      {
                          station.Player().Clock().SetTimeSignature(signature);
                          station.SetGrid(grid);
                      });
    auto content = std::make_unique<StationComponent>(station, processor, fileGrid, nullptr);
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
    testsupport::SaveScreenshot(strip->createComponentSnapshot(strip->getLocalBounds(), true, 1.0f), "standalone");

    // Larger: the timeline and the spectrogram grow, the editor keeps its 370 x 270 at the bottom.
    auto* editor = processor.getActiveEditor();
    ASSERT_NE(editor, nullptr);
    const auto normalTimeline = timeline->getBounds();
    const auto& spectrogram = strip->GetSpectrogram();
    EXPECT_EQ(strip->getWidth(), StationComponent::normalWidth);
    EXPECT_TRUE(spectrogram.isVisible());
    strip->setSize(1000, 860);
    EXPECT_EQ(editor->getBounds(), juce::Rectangle<int>((1000 - 370) / 2, 860 - 270, 370, 270));
    EXPECT_EQ(timeline->getWidth(), 1000 - 16);
    EXPECT_GT(timeline->getHeight(), normalTimeline.getHeight());
    EXPECT_GT(spectrogram.getHeight(), StationComponent::minimumSpectrogramHeight);
    EXPECT_LE(spectrogram.getBottom(), editor->getY());
    // Hidden, the spectrogram leaves its room to the timeline.
    const auto withSpectrogram = timeline->getHeight();
    strip->ShowSpectrogram(false);
    EXPECT_FALSE(spectrogram.isVisible());
    EXPECT_GT(timeline->getHeight(), withSpectrogram);
    strip->ShowSpectrogram(true);

    // Zoomed in on the loop with +, the view follows the play head a page at a time while playing.
    timeline->ZoomAround(station.Player().GetPositionSeconds(), 4.0);
    EXPECT_NEAR(timeline->View().getLength(), 10.0 / 4.0, 1e-9);
    callbacks((int) (1.0 * sampleRate));
    Pump(100);
    EXPECT_TRUE(timeline->View().contains(station.Player().GetPositionSeconds()));
    testsupport::SaveScreenshot(strip->createComponentSnapshot(strip->getLocalBounds(), true, 1.0f),
                                "standalone-large");
    strip->setSize(StationComponent::normalWidth, StationComponent::normalHeight);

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

    // A file of more channels than the player's two says which of them are heard.
    juce::AudioBuffer<float> surround(6, 48000);
    surround.clear();
    ASSERT_TRUE(strip->OpenFile(testsupport::WriteWav(folder.getChildFile("six.wav"), surround, 48000.0, 16)));
    EXPECT_TRUE(strip->GetMessage().contains("six.wav: 0:01.0, 48 kHz, 6 channels: 1 and 2 are played"))
        << strip->GetMessage();
    folder.deleteRecursively();
}

TEST(Window, TheStationShowsTheBeatItFoundAndItsGridFromBar1)
{
    // The window content on a mix with a lead-in: the tempo field says what was found and where from, the
    // grid button that it is steady, and the timeline numbers bar 1 at the downbeat, bar 0 in the lead-in.
    const auto folder = juce::File::createTempFile("lumivex-station-beat");
    ASSERT_TRUE(folder.createDirectory());
    const auto song = testsupport::DrumsWithALeadIn(folder.getChildFile("mix.wav"));
    LumivexAudioProcessor processor;
    ListeningStation station(processor, false);
    station.Prepare(sampleRate, hostBlock);
    testsupport::SetParameter(processor, "speedh", 1.0f);
    GridMemory grids(folder.getChildFile("grids"));
    FileGrid fileGrid(grids,
                      [&station](const TempoMap& grid, MusicalTime::TimeSignature signature)
                      {
                          station.Player().Clock().SetTimeSignature(signature);
                          station.SetGrid(grid);
                      });
    auto content = std::make_unique<StationComponent>(station, processor, fileGrid, nullptr);
    auto* strip = content.get();
    juce::DocumentWindow window("Vornell Lumivex", juce::Colours::black, 0);
    window.setContentOwned(content.release(), true);
    window.setVisible(true);
    ASSERT_TRUE(strip->OpenFile(song)) << strip->GetMessage();
    auto* tempo = dynamic_cast<juce::Label*>(strip->findChildWithID("tempo"));
    auto* gridButton = dynamic_cast<juce::Button*>(strip->findChildWithID("grid"));
    auto* time = dynamic_cast<juce::Label*>(strip->findChildWithID("time"));
    auto* timeline = dynamic_cast<Timeline*>(strip->findChildWithID("timeline"));
    ASSERT_TRUE(tempo != nullptr && gridButton != nullptr && time != nullptr && timeline != nullptr);
    for (int waited = 0; waited < 30000 && !(fileGrid.Settled() && timeline->IsWaveformReady()); waited += 50)
        Pump(50);
    Pump(100);
    EXPECT_EQ(tempo->getText(), "128.0 (found)");
    EXPECT_EQ(gridButton->getButtonText(), "Steady");
    EXPECT_TRUE(strip->GetMessage().contains("Found 128.0 quarter notes per minute in 4/4, bar 1 at 0.37 s, steady: "
                                             "one tempo holds"))
        << strip->GetMessage();
    EXPECT_TRUE(time->getText().endsWith("bar 0 beat 4")) << "0.37 s before bar 1 at 128: " << time->getText();
    EXPECT_NEAR(station.Player().Clock().BarStart(1), 0.37, 0.01);
    // The effect's blocks start on bar 1 too: a drag from just after it snaps back to it.
    EXPECT_NEAR(timeline->SnapToGrid(0.4), station.Player().Clock().BarStart(1) - 0.001055, 0.002);

    // What a user sees, for the README: the first bars, larger, with bar 1 after the lead-in.
    strip->setSize(900, 760);
    timeline->SetView({0.0, 4.5});
    Pump(100);
    testsupport::SaveScreenshot(strip->createComponentSnapshot(strip->getLocalBounds(), true, 1.0f), "standalone-beat");
    folder.deleteRecursively();
}

TEST(Window, ALostSoundServerIsNoticedAndTheStationPlaysAgainWhenItIsBack)
{
    // The station on a JACK server of the test's own, which is killed while the file plays and started
    // again: the station notices within seconds, stops the transport and says so, tries the device again,
    // and plays once the server is back.
    if (!testsupport::JackServer::Installed())
        GTEST_SKIP() << "no JACK server (Debian package jackd2)";
    testsupport::JackServer jack("station-lost-server");
    ASSERT_TRUE(jack.Running()) << jack.Output();
    // The device is opened in this process, so the server's name goes into its environment for the test.
    struct ScopedEnvironment
    {
        explicit ScopedEnvironment(const juce::StringPairArray& variables) : keys(variables.getAllKeys())
        {
            for (const auto& key : keys)
                setenv(key.toRawUTF8(), variables[key].toRawUTF8(), 1);
        }
        ~ScopedEnvironment()
        {
            for (const auto& key : keys)
                unsetenv(key.toRawUTF8());
        }
        juce::StringArray keys;
    } const environment(jack.Environment());
    const auto folder = juce::File::createTempFile("lumivex-lost");
    ASSERT_TRUE(folder.createDirectory());
    const auto song = testsupport::WriteWav(folder.getChildFile("song.wav"),
                                            testsupport::Sine(1000.0, 48000.0, 20 * 48000, 0.3f), 48000.0, 16);

    LumivexAudioProcessor processor;
    ListeningStation station(processor);
    StationDevices devices(station);
    juce::StringArray said;
    devices.onChange = [&](bool, const juce::String& text) { said.add(text); };
    const auto jackSetup = juce::parseXML("<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\"/>");
    ASSERT_EQ(devices.Open(jackSetup.get()), juce::String());
    ASSERT_FALSE(station.Player().Open(song));
    station.Player().Play();
    const auto waitFor = [](const std::function<bool()>& state, int milliseconds)
    {
        for (int waited = 0; waited < milliseconds && !state(); waited += 50)
            Pump(50);
        return state();
    };
    const auto before = station.GetCallbackCount();
    ASSERT_TRUE(waitFor([&] { return station.GetCallbackCount() > before + 20; }, 30000)) << "it plays";

    {
        // JUCE asserts that JACK never closes a client with a reason; a killed server does just that.
        const testsupport::ToleratedAssertion serverShutdown("juce_JackAudio.cpp");
        jack.Kill();
        EXPECT_TRUE(waitFor([&] { return devices.IsLost(); }, 30000)) << "the server's end is noticed";
    }
    EXPECT_FALSE(station.Player().IsPlaying()) << "the transport shows stopped";
    ASSERT_FALSE(said.isEmpty());
    EXPECT_TRUE(said[0].contains("is gone")) << said[0];

    ASSERT_TRUE(jack.Restart());
    EXPECT_TRUE(waitFor([&] { return !devices.IsLost(); }, 30000)) << "the device is tried again until it runs";
    EXPECT_TRUE(said.size() >= 2 && said[said.size() - 1].contains("back")) << said.joinIntoString(" / ");
    station.Player().Play();
    const auto after = station.GetCallbackCount();
    EXPECT_TRUE(waitFor([&] { return station.GetCallbackCount() > after + 20; }, 30000)) << "it plays again";
    EXPECT_TRUE(station.Player().IsPlaying());
    folder.deleteRecursively();
}
