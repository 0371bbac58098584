// The Standalone program: Lumivex as a listening station. Open a mix, loop a
// few bars, hear them at half speed, without a DAW; or process live input.
#include "PluginProcessor.h"
#include "StationComponent.h"
#include "StationOptions.h"
#include "WindowPlacement.h"

#include <cstdio>

namespace
{
// 1: the program cannot do its work (a file it cannot read, no display); 2: a wrong command line.
constexpr int exitFailure = 1, exitUsage = 2;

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

void FollowFileRate(juce::AudioDeviceManager& devices, double fileRate)
{
    if (const auto problem = ListeningStation::FollowFileRate(devices, fileRate))
        std::fprintf(stderr, "lumivex: %s\n", problem->toRawUTF8());
}

class StationWindow : public juce::DocumentWindow
{
public:
    explicit StationWindow(std::unique_ptr<StationComponent> content)
        : DocumentWindow("Vornell Lumivex", juce::Colour(0xFF2B2B2B), DocumentWindow::closeButton | minimiseButton)
    {
        setUsingNativeTitleBar(true);
        setContentOwned(content.release(), true);
        setResizable(false, false);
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
    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise(const juce::String&) override
    {
        StationOptions options;
        const auto problem =
            StationOptions::Parse(getCommandLineParameterArray(), juce::File::getCurrentWorkingDirectory(), options);
        if (problem)
            return Stop(exitUsage, *problem + "\n(see lumivex --help)");
        if (options.help || options.version)
        {
            std::printf("%s\n",
                        options.help ? StationOptions::Usage().toRawUTF8() : "lumivex " JucePlugin_VersionString);
            return Stop(0, {});
        }

        juce::PropertiesFile::Options storage;
        storage.applicationName = JucePlugin_Name;
        storage.filenameSuffix = ".settings";
        storage.folderName = SettingsFolder().getFullPathName();
        properties.setStorageParameters(storage);
        auto& settings = *properties.getUserSettings();

        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
        processor.reset(dynamic_cast<LumivexAudioProcessor*>(createPluginFilter()));
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
        juce::MemoryBlock state;
        if (state.fromBase64Encoding(settings.getValue("pluginState")) && state.getSize() > 0)
            processor->setStateInformation(state.getData(), (int) state.getSize());

        // Remembered values first (read by the same rules as the command line), then the command line.
        station = std::make_unique<ListeningStation>(*processor);
        auto& player = station->Player();
        station->SetTempo(MusicalTime::ParseTempo(settings.getValue("tempo")).value_or(120.0));
        player.SetTimeSignature(
            MusicalTime::ParseTimeSignature(settings.getValue("timeSignature")).value_or(MusicalTime::TimeSignature{}));
        if (options.bpm)
            station->SetTempo(*options.bpm);
        if (options.signature)
            player.SetTimeSignature(*options.signature);

        // A file named on the command line must open; the remembered one may have gone.
        if (options.file != juce::File())
        {
            if (const auto openProblem = player.Open(options.file))
                return Stop(exitFailure, *openProblem);
        }
        else if (const juce::File last(settings.getValue("lastFile"));
                 juce::File::isAbsolutePath(last.getFullPathName()) && last.existsAsFile())
            player.Open(last);
        if (const auto loopProblem = options.CheckLoop(player.GetLengthSeconds(), player.BarSeconds()))
            return Stop(exitUsage, *loopProblem);

        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            return Stop(exitFailure, "no display to open a window on (is DISPLAY set?); lumivex-render "
                                     "processes files without one");

        auto content = std::make_unique<StationComponent>(*station, *processor, [this] { ShowAudioSettings(); });
        auto& strip = *content;
        strip.onFileOpened = [this](double rate) { FollowFileRate(devices, rate); };
        if (options.loopBars)
            strip.LoopBars(options.loopBars->first, options.loopBars->second);

        devices.addAudioCallback(station.get());
        const auto savedDevices = settings.getXmlValue("audioSetup");
        // Without a remembered device: a period of 1024 frames, which rides out a busy machine; the
        // station needs no low latency (Audio... can set less).
        juce::AudioDeviceManager::AudioDeviceSetup preferred;
        preferred.bufferSize = 1024;
        const auto error = devices.initialise(2, 2, savedDevices.get(), true, {}, &preferred);
        if (error.isNotEmpty() || devices.getCurrentAudioDevice() == nullptr)
            std::fprintf(stderr, "lumivex: no audio device (%s); choose one under Audio...\n",
                         error.isNotEmpty() ? error.toRawUTF8() : "none found");
        if (player.HasFile())
            FollowFileRate(devices, player.GetFileSampleRate());

        window = std::make_unique<StationWindow>(std::move(content));
        normalSize = {window->getWidth(), window->getHeight()};
        window->setBounds(WindowPlacement::Place(settings.getValue("windowPosition"), normalSize, Screens()));
        window->setVisible(true);
        window->toFront(true);
        strip.grabKeyboardFocus();
    }

    void shutdown() override
    {
        if (processor != nullptr && station != nullptr && window != nullptr)
        {
            auto& settings = *properties.getUserSettings();
            juce::MemoryBlock state;
            processor->getStateInformation(state);
            settings.setValue("pluginState", state.toBase64Encoding());
            auto& player = station->Player();
            settings.setValue("tempo", MusicalTime::FormatTempo(player.GetTempo()));
            settings.setValue("timeSignature", MusicalTime::FormatTimeSignature(player.GetTimeSignature()));
            if (player.HasFile())
                settings.setValue("lastFile", player.GetFile().getFullPathName());
            if (window->isShowing() && WindowPlacement::WorthSaving(window->getBounds(), normalSize, Screens()))
                settings.setValue("windowPosition", window->getBounds().toString());
            if (auto setup = devices.createStateXml())
                settings.setValue("audioSetup", setup.get());
            properties.saveIfNeeded();
        }
        devices.removeAudioCallback(station.get());
        devices.closeAudioDevice();
        window.reset();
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
            std::fprintf(stderr, "lumivex: %s\n", message.toRawUTF8());
        station.reset();
        processor.reset();
        setApplicationReturnValue(exitCode);
        quit();
    }

    void ShowAudioSettings()
    {
        auto selector =
            std::make_unique<juce::AudioDeviceSelectorComponent>(devices, 0, 2, 0, 2, false, false, true, false);
        selector->setSize(500, 400);
        juce::DialogWindow::LaunchOptions dialog;
        dialog.content.setOwned(selector.release());
        dialog.dialogTitle = "Audio";
        dialog.dialogBackgroundColour = juce::Colour(0xFF2B2B2B);
        dialog.useNativeTitleBar = true;
        dialog.resizable = false;
        dialog.launchAsync();
    }

    juce::ApplicationProperties properties;
    juce::AudioDeviceManager devices;
    std::unique_ptr<LumivexAudioProcessor> processor;
    std::unique_ptr<ListeningStation> station;
    std::unique_ptr<StationWindow> window;
    juce::Point<int> normalSize;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new LumivexStandalone(); }
