// The Standalone program: Lumivex as a listening station. Open a mix, loop a
// few bars, hear them at half speed, without a DAW; or process live input.
#include "BeatAnalysis.h"
#include "ExitCodes.h"

#include "PluginProcessor.h"
#include "SavedFiles.h"
#include "StationColours.h"
#include "StationComponent.h"
#include "StationDevices.h"
#include "StationOptions.h"
#include "StationSettings.h"
#include "WindowPlacement.h"

#include <alsa/asoundlib.h>

#include <cstdio>
#include <dlfcn.h>

namespace
{
// The audio libraries write to the error stream on their own: ALSA when it looks for a MIDI sequencer
// that is not there, JACK for every server it does not find. Nothing of that is the user's concern on an
// ordinary start; LUMIVEX_AUDIO_MESSAGES=1 lets it through, to find out why a device will not open.
void Ignore(const char*, int, const char*, int, const char*, ...) {}
void IgnoreJack(const char*) {}

[[gnu::constructor]] void QuietAudioLibraries()
{
    const char* wanted = std::getenv("LUMIVEX_AUDIO_MESSAGES");
    if (wanted != nullptr && std::string(wanted) == "1")
        return;
    snd_lib_error_set_handler(Ignore);
    // The same library JUCE loads when it looks for JACK (it stays loaded, as JUCE keeps it).
    if (void* jack = dlopen("libjack.so.0", RTLD_LAZY))
        for (const char* setter : {"jack_set_error_function", "jack_set_info_function"})
            if (auto* set = reinterpret_cast<void (*)(void (*)(const char*))>(dlsym(jack, setter)))
                set(IgnoreJack);
}

/** Where the settings live: $XDG_CONFIG_HOME if it is set to an absolute path (as the standard asks), else
    ~/.config. */
juce::File SettingsFolder()
{
    const auto configured = juce::SystemStats::getEnvironmentVariable("XDG_CONFIG_HOME", {});
    if (configured.isNotEmpty() && juce::File::isAbsolutePath(configured))
        return juce::File(configured);
    return juce::File("~/.config");
}

juce::Array<juce::Rectangle<int>> Screens()
{
    juce::Array<juce::Rectangle<int>> screens;
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    if (const auto* main = displays.getPrimaryDisplay())
        screens.add(main->userArea);
    for (const auto& display : displays.displays)
        if (!display.isMain)
            screens.add(display.userArea);
    return screens;
}

class StationWindow : public juce::DocumentWindow
{
public:
    explicit StationWindow(std::unique_ptr<StationComponent> content)
        : DocumentWindow("Vornell Lumivex", StationColours::background, DocumentWindow::closeButton | minimiseButton)
    {
        setUsingNativeTitleBar(true);
        setContentOwned(content.release(), true);
        setResizable(true, false);
        setResizeLimits(StationComponent::minimumWidth, StationComponent::minimumHeight, 8192, 8192);
    }

    void moved() override
    {
        DocumentWindow::moved();
        if (auto* station = dynamic_cast<StationComponent*>(getContentComponent()))
            station->HideTips();
    }

    void closeButtonPressed() override { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }

    // Keys that reach the window before anything inside has the focus go to the station.
    bool keyPressed(const juce::KeyPress& key) override
    {
        if (auto* content = getContentComponent())
            return content->keyPressed(key);
        return false;
    }
};

class LumivexStandalone : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return LUMIVEX_PRODUCT_NAME; }
    const juce::String getApplicationVersion() override { return LUMIVEX_VERSION; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise(const juce::String&) override
    {
        StationOptions options;
        const auto problem =
            StationOptions::Parse(getCommandLineParameterArray(), juce::File::getCurrentWorkingDirectory(), options);
        if (problem)
            return Stop(ExitCodes::usage, *problem + "\n(see lumivex --help)");
        if (options.help || options.version)
        {
            std::printf("%s\n", options.help ? StationOptions::Usage().toRawUTF8() : "lumivex " LUMIVEX_VERSION);
            return Stop(ExitCodes::done, {});
        }
        if (options.analyse != juce::File())
            return Analyse(options);

        juce::PropertiesFile::Options storage;
        storage.applicationName = LUMIVEX_PRODUCT_NAME;
        storage.filenameSuffix = ".settings";
        storage.folderName = SettingsFolder().getFullPathName();
        // The settings are read only once they pass a bounded check; a damaged file is set aside, said once.
        juce::StringArray notices;
        if (const auto damage = StationSettings::Check(storage.getDefaultFile()))
            notices.add(SavedFiles::SetAside(storage.getDefaultFile(), "settings", *damage));
        properties.setStorageParameters(storage);
        const StationSettings settings(*properties.getUserSettings());

        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
        processor.reset(dynamic_cast<LumivexAudioProcessor*>(createPluginFilter()));
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
        if (const auto state = settings.PluginState(); state.getSize() > 0)
            processor->setStateInformation(state.getData(), (int) state.getSize());

        // Remembered values first (read by the same rules as the command line), then the command line.
        station = std::make_unique<ListeningStation>(*processor);
        auto& player = station->Player();
        auto& clock = player.Clock();
        const auto signature =
            options.signature.value_or(settings.TimeSignature().value_or(MusicalTime::TimeSignature{}));
        clock.SetTimeSignature(signature);
        // One file a grid in a folder of their own; a former version's single file of them is moved in.
        grids = std::make_unique<GridMemory>(SettingsFolder().getChildFile(LUMIVEX_PRODUCT_NAME " grids"),
                                             SettingsFolder().getChildFile(LUMIVEX_PRODUCT_NAME ".grids"));
        if (const auto notice = grids->TakeNotice(); notice.isNotEmpty())
            notices.add(notice);
        fileGrid = std::make_unique<FileGrid>(
            *grids,
            [this](const TempoMap& grid, MusicalTime::TimeSignature metre)
            {
                station->Player().Clock().SetTimeSignature(metre);
                station->SetGrid(grid);
            },
            settings.Tempo().value_or(120.0), signature);
        station->SetGrid(fileGrid->Grid());

        // A file named on the command line must open; the remembered one may have gone. Its grid is found on a
        // thread of its own, unless a loop of bars must be known before the window opens.
        auto opened = juce::File();
        if (options.file != juce::File())
        {
            if (const auto openProblem = player.Open(options.file))
                return Stop(ExitCodes::failed, *openProblem);
            opened = options.file;
        }
        else if (const auto last = settings.LastFile(); last != juce::File() && !player.Open(last))
            opened = last;
        const FileGrid::Overrides overrides{options.bpm, options.downbeat, options.signature};
        if (opened == juce::File() && options.bpm)
            fileGrid->SetTempo(*options.bpm);
        else if (opened != juce::File() && options.loopBars)
            fileGrid->OpenAndWait(opened, overrides);
        else if (opened != juce::File())
            fileGrid->Open(opened, overrides);
        if (const auto loopProblem = options.CheckLoop(player.GetLengthSeconds(), clock))
            return Stop(ExitCodes::usage, *loopProblem);
        // The loop is remembered with its file.
        if (const auto loop = settings.LoopOf(player.GetFile()); loop && !options.loopBars && player.HasFile())
        {
            player.SetLoopRange(loop->start, loop->end);
            player.SetLooping(loop->on);
        }

        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            return Stop(ExitCodes::failed, "no display to open a window on (is DISPLAY set?); lumivex-render "
                                           "processes files without one");

        devices = std::make_unique<StationDevices>(*station);
        auto content =
            std::make_unique<StationComponent>(*station, *processor, *fileGrid, [this] { ShowAudioSettings(); });
        auto& strip = *content;
        // The device at the file's own rate where it offers it; otherwise the file is resampled, and the
        // terminal says why.
        const auto followRate = [this](double rate)
        {
            if (const auto refused = StationDevices::FollowFileRate(devices->Manager(), rate))
                std::fprintf(stderr, "lumivex: %s\n", refused->toRawUTF8());
        };
        strip.onFileOpened = followRate;
        strip.onSourceChanged = [this](bool input) { devices->UseInput(input); };
        devices->onChange = [&strip](bool lost, const juce::String& text) { strip.ShowDeviceState(lost, text); };
        if (options.loopBars)
            strip.LoopBars(options.loopBars->first, options.loopBars->second);
        if (!notices.isEmpty())
        {
            strip.ShowNotice(notices.joinIntoString(" "));
            std::fprintf(stderr, "lumivex: %s\n", notices.joinIntoString(" ").toRawUTF8());
        }

        const auto savedDevices = settings.AudioSetup();
        const auto error = devices->Open(savedDevices.get());
        if (error.isNotEmpty())
            std::fprintf(stderr, "lumivex: no audio device (%s); choose one under Audio...\n", error.toRawUTF8());
        if (player.HasFile())
            followRate(player.GetFileSampleRate());

        window = std::make_unique<StationWindow>(std::move(content));
        window->setBounds(WindowPlacement::Place(settings.WindowPosition(), windowSizes, Screens()));
        window->setVisible(true);
        window->toFront(true);
        strip.grabKeyboardFocus();
        // Written whenever they change, so that a program ended by a signal keeps them too.
        saver = std::make_unique<SettingsSaver>(*this);
    }

    /** What the program remembers, written if it differs from what was written last. */
    void SaveSettings()
    {
        if (processor == nullptr || station == nullptr || window == nullptr)
            return;
        StationSettings settings(*properties.getUserSettings());
        auto& player = station->Player();
        juce::String parameters;
        for (auto* parameter : processor->getParameters())
            parameters << juce::String(parameter->getValue(), 4) << " ";
        if (parameters != savedParameters)
        {
            juce::MemoryBlock state;
            processor->getStateInformation(state);
            settings.SetPluginState(state);
            savedParameters = parameters;
        }
        settings.SetTempo(player.Clock().GetTempo());
        settings.SetTimeSignature(player.Clock().GetTimeSignature());
        if (player.HasFile())
            settings.SetFile(player.GetFile(), {player.GetLoopStart(), player.GetLoopEnd(), player.IsLooping()});
        if (window->isShowing() && WindowPlacement::WorthSaving(window->getBounds(), windowSizes, Screens()))
            settings.SetWindowPosition(window->getBounds().toString());
        if (devices != nullptr && !devices->IsLost())
            if (auto setup = devices->Manager().createStateXml())
                settings.SetAudioSetup(*setup);
        properties.saveIfNeeded();
    }

    void shutdown() override
    {
        saver.reset();
        SaveSettings();
        devices.reset();
        window.reset();
        fileGrid.reset();
        station.reset();
        processor.reset();
    }

    void systemRequestedQuit() override { quit(); }
    void anotherInstanceStarted(const juce::String&) override {}

private:
    /** Ends the program before any window opens, with a message on the error stream unless it is empty. */
    void Stop(int exitCode, const juce::String& message)
    {
        if (message.isNotEmpty())
            ExitCodes::Fail("lumivex", exitCode, message);
        fileGrid.reset();
        station.reset();
        processor.reset();
        setApplicationReturnValue(exitCode);
        quit();
    }

    /** lumivex --analyse FILE: the file's beat as one JSON object on the output. */
    void Analyse(const StationOptions& options)
    {
        juce::String problem;
        const auto analysis =
            BeatAnalysis::Run(options.analyse, options.signature, nullptr, problem, nullptr, options.allowTruncated);
        if (!analysis)
            return Stop(ExitCodes::failed, problem);
        std::printf("%s\n", analysis->ToJson().toRawUTF8());
        std::fflush(stdout);
        Stop(ExitCodes::done, {});
    }

    void ShowAudioSettings()
    {
        auto selector = std::make_unique<juce::AudioDeviceSelectorComponent>(devices->Manager(), 0, 2, 0, 2, false,
                                                                             false, true, false);
        selector->setSize(500, 400);
        juce::DialogWindow::LaunchOptions dialog;
        dialog.content.setOwned(selector.release());
        dialog.dialogTitle = "Audio";
        dialog.dialogBackgroundColour = StationColours::background;
        dialog.useNativeTitleBar = true;
        dialog.resizable = false;
        dialog.launchAsync();
    }

    // Saves the settings twice a second if they changed (PropertiesFile writes only what differs).
    struct SettingsSaver : juce::Timer
    {
        explicit SettingsSaver(LumivexStandalone& a) : app(a) { startTimer(500); }
        ~SettingsSaver() override { stopTimer(); }
        void timerCallback() override { app.SaveSettings(); }
        LumivexStandalone& app;
    };

    juce::ApplicationProperties properties;
    std::unique_ptr<LumivexAudioProcessor> processor;
    std::unique_ptr<ListeningStation> station;
    std::unique_ptr<GridMemory> grids;
    std::unique_ptr<FileGrid> fileGrid;
    std::unique_ptr<StationDevices> devices;
    std::unique_ptr<StationWindow> window;
    std::unique_ptr<SettingsSaver> saver;
    const WindowPlacement::Sizes windowSizes{{StationComponent::normalWidth, StationComponent::normalHeight},
                                             {StationComponent::minimumWidth, StationComponent::minimumHeight}};
    juce::String savedParameters;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new LumivexStandalone(); }
