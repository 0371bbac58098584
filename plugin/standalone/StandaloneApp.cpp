// The Standalone program: Lumivex as a listening station. Open a mix, loop a
// few bars, hear them at half speed, without a DAW; or process live input.
#include "CommandLine.h"
#include "PluginProcessor.h"
#include "StationComponent.h"

#include <cstdio>

namespace
{
// One table serves the parser and the help: initialise() parses against it and Usage() prints its
// description, so an option added here shows up in both.
CommandLine Options()
{
    return CommandLine({
        {"bpm", "", "N", "tempo in quarter notes per minute (default: the last one used, or 120)"},
        {"time-signature", "", "N/D", "time signature, such as 3/4 (default 4/4)"},
        {"loop", "", "A:B", "loop bars A to B (counted from 1) of the file"},
        {"help", "h", "", "this text"},
    });
}

juce::String Usage()
{
    return "usage: lumivex [options] [FILE]\n"
           "Lumivex on its own: plays FILE (WAV, AIFF, FLAC or MP3) through the effect on a tempo grid\n"
           "of its own, or takes live input. Space plays and pauses; drag on the timeline to loop\n"
           "(on the block grid; hold Alt for any range); drop a file on the window to open it.\n\n" +
           Options().Describe();
}

class StationWindow : public juce::DocumentWindow
{
public:
    StationWindow(std::unique_ptr<StationComponent> content)
        : DocumentWindow("Vornell Lumivex", juce::Colour(0xFF2B2B2B), DocumentWindow::closeButton | minimiseButton)
    {
        setUsingNativeTitleBar(true);
        setContentOwned(content.release(), true);
        setResizable(false, false);
        centreWithSize(getWidth(), getHeight());
    }

    // Closing goes the way of any quit, so that shutdown() can still read the window's position
    // before it deletes the window.
    void closeButtonPressed() override { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }
};

// Builds the chain of processor, station and window, and takes it down in reverse. initialise()
// applies the remembered settings, then the command line over them, and starts audio and the
// window if the command line was accepted; shutdown() writes the settings back. Each link refers
// to the one before it, which fixes the order of both.
class LumivexStandalone : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise(const juce::String&) override
    {
        auto line = Options();
        const auto problem = line.Parse(getCommandLineParameterArray());
        // Ends before a processor or station exists, so shutdown() saves nothing. A bad line goes
        // to stderr with exit code 2, the help to stdout with 0.
        if (problem || line.Has("help"))
        {
            std::fprintf(problem ? stderr : stdout, "%s\n",
                         (problem ? "lumivex: " + *problem + "\n(see lumivex --help)" : Usage()).toRawUTF8());
            setApplicationReturnValue(problem ? 2 : 0);
            quit();
            return;
        }

        juce::PropertiesFile::Options options;
        options.applicationName = JucePlugin_Name;
        options.filenameSuffix = ".settings";
        options.folderName = "~/.config";
        properties.setStorageParameters(options);
        auto& settings = *properties.getUserSettings();

        // The processor picks up its wrapper type while it is constructed, so the type is set just
        // for this call and put back after it.
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
        processor.reset(dynamic_cast<LumivexAudioProcessor*>(createPluginFilter()));
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
        juce::MemoryBlock state;
        if (state.fromBase64Encoding(settings.getValue("pluginState")) && state.getSize() > 0)
            processor->setStateInformation(state.getData(), (int) state.getSize());

        station = std::make_unique<ListeningStation>(*processor);
        auto content = std::make_unique<StationComponent>(*station, *processor, [this] { ShowAudioSettings(); });
        auto& strip = *content;
        strip.SetTempo(settings.getDoubleValue("tempo", 120.0));
        const auto savedSignature = settings.getValue("timeSignature", "4/4");
        strip.SetTimeSignature(savedSignature.upToFirstOccurrenceOf("/", false, false).getIntValue(),
                               savedSignature.fromFirstOccurrenceOf("/", false, false).getIntValue());

        // The command line comes after what was remembered.
        int exitCode = 0;
        // Notes the failure and goes on, so that several mistakes are reported in one run; the
        // exit comes after the last check.
        const auto complain = [&](const juce::String& message)
        {
            std::fprintf(stderr, "lumivex: %s\n(see lumivex --help)\n", message.toRawUTF8());
            exitCode = 2;
        };
        if (line.Arguments().size() > 1)
            complain("unexpected argument " + line.Arguments()[1] + " (one file at most)");
        if (line.Has("bpm"))
        {
            const auto bpm = line.Value("bpm").getDoubleValue();
            // getDoubleValue() reads 96 out of "96bpm", so the characters are checked as well as
            // the range, which is above 0 and below 1000.
            if (!(bpm > 0.0 && bpm < 1000.0) || !line.Value("bpm").containsOnly("0123456789."))
                complain("--bpm wants a tempo above 0, not " + line.Value("bpm"));
            strip.SetTempo(bpm);
        }
        if (line.Has("time-signature"))
        {
            const auto text = line.Value("time-signature");
            // "3/4" splits into 3 and 4; a part that is missing or not a number reads as 0 and is
            // refused as below 1.
            const int n = text.upToFirstOccurrenceOf("/", false, false).getIntValue();
            const int d = text.fromFirstOccurrenceOf("/", false, false).getIntValue();
            if (!text.containsChar('/') || n < 1 || d < 1 || !text.containsOnly("0123456789/"))
                complain("--time-signature wants N/D such as 3/4, not " + text);
            strip.SetTimeSignature(n, d);
        }
        const auto file = line.Arguments().isEmpty()
                              ? juce::File(settings.getValue("lastFile"))
                              : juce::File::getCurrentWorkingDirectory().getChildFile(line.Arguments()[0]);
        // A remembered file that has gone is passed over in silence, but one named on the command
        // line is tried even if it does not exist, so that the window shows why it could not be
        // opened.
        if (file != juce::File() && (file.existsAsFile() || !line.Arguments().isEmpty()))
            strip.OpenFile(file);
        // Comes after tempo, time signature and file, because LoopBars() turns bars into seconds
        // with the tempo and signature in force at that moment and needs a file to loop.
        if (line.Has("loop"))
        {
            const auto text = line.Value("loop");
            const int first = text.upToFirstOccurrenceOf(":", false, false).getIntValue();
            const int last = text.fromFirstOccurrenceOf(":", false, false).getIntValue();
            if (!text.containsChar(':') || first < 1 || last < first || !text.containsOnly("0123456789:"))
                complain("--loop wants bars A:B such as 17:20, not " + text);
            else if (station->Player().HasFile())
                strip.LoopBars(first, last);
        }
        if (exitCode != 0)
        {
            // The component holds references into the station, so it goes first. With station
            // empty, shutdown() skips saving and the refused values do not replace the remembered
            // ones.
            content.reset();
            station.reset();
            setApplicationReturnValue(exitCode);
            quit();
            return;
        }

        // Registered before the device opens, so that opening it calls audioDeviceAboutToStart()
        // and the station is prepared before its first block.
        devices.addAudioCallback(station.get());
        const auto savedDevices = settings.getXmlValue("audioSetup");
        const auto error = devices.initialise(2, 2, savedDevices.get(), true);
        // Not fatal: the window still opens, and a device can be picked in the audio settings.
        if (error.isNotEmpty() || devices.getCurrentAudioDevice() == nullptr)
            std::fprintf(stderr, "lumivex: no audio device (%s); choose one under Audio...\n",
                         error.isNotEmpty() ? error.toRawUTF8() : "none found");

        window = std::make_unique<StationWindow>(std::move(content));
        const auto position = settings.getValue("windowPosition");
        if (position.isNotEmpty())
            window->restoreWindowStateFromString(position);
        window->setVisible(true);
    }

    void shutdown() override
    {
        if (processor != nullptr && station != nullptr)
        {
            auto& settings = *properties.getUserSettings();
            juce::MemoryBlock state;
            processor->getStateInformation(state);
            settings.setValue("pluginState", state.toBase64Encoding());
            settings.setValue("tempo", station->Player().GetTempo());
            settings.setValue("timeSignature", juce::String(station->Player().GetNumerator()) + "/" +
                                                   juce::String(station->Player().GetDenominator()));
            if (station->Player().HasFile())
                settings.setValue("lastFile", station->Player().GetFile().getFullPathName());
            if (window != nullptr)
                settings.setValue("windowPosition", window->getWindowStateAsString());
            // Null when there is no setup to store; the earlier entry then stays.
            if (auto setup = devices.createStateXml())
                settings.setValue("audioSetup", setup.get());
            properties.saveIfNeeded();
        }
        // The callback goes first, so that no block reaches a station being destroyed. The window
        // follows, as its component uses both station and processor, then the station, which
        // clears the processor's play head, then the processor.
        devices.removeAudioCallback(station.get());
        devices.closeAudioDevice();
        window.reset();
        station.reset();
        processor.reset();
    }

    void systemRequestedQuit() override { quit(); }
    void anotherInstanceStarted(const juce::String&) override {}

private:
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
        // Returns at once; the dialog owns the selector and deletes it when closed.
        dialog.launchAsync();
    }

    // Members are destroyed from the last to the first, so this order also keeps the window ahead
    // of station and processor.
    juce::ApplicationProperties properties;
    juce::AudioDeviceManager devices;
    std::unique_ptr<LumivexAudioProcessor> processor;
    std::unique_ptr<ListeningStation> station;
    std::unique_ptr<StationWindow> window;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new LumivexStandalone(); }
