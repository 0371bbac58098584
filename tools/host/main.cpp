// lumivex-host: loads a built VST3 bundle as a DAW would, prints what a host
// sees of it, and plays a built-in test signal through it.
#include "CommandLine.h"
#include "ExitCodes.h"
#include "PluginHost.h"

#include <cmath>
#include <cstdio>

namespace
{

void PrintDescription(const juce::PluginDescription& d, juce::AudioPluginInstance& instance)
{
    std::printf("Plug-in:     %s\n", d.name.toRawUTF8());
    std::printf("Vendor:      %s\n", d.manufacturerName.toRawUTF8());
    std::printf("Version:     %s\n", d.version.toRawUTF8());
    std::printf("Category:    %s\n", d.category.toRawUTF8());
    std::printf("Format:      %s\n", d.pluginFormatName.toRawUTF8());
    // From the instance: the scan of a bundle's moduleinfo.json leaves the channel counts out.
    std::printf("Inputs:      %d (%s), outputs: %d (%s)\n", instance.getTotalNumInputChannels(),
                instance.getChannelLayoutOfBus(true, 0).getDescription().toRawUTF8(),
                instance.getTotalNumOutputChannels(),
                instance.getChannelLayoutOfBus(false, 0).getDescription().toRawUTF8());
}

// The first column of numbers is the default, but the text in quotes belongs to the current value.
// After a --set the two can therefore differ.
void PrintParameters(juce::AudioPluginInstance& plugin)
{
    std::printf("Parameters:\n");
    for (auto* p : plugin.getParameters())
    {
        std::printf("  %-16s default %-6.4f  \"%s\"\n", p->getName(64).toRawUTF8(), (double) p->getDefaultValue(),
                    p->getText(p->getValue(), 64).toRawUTF8());
    }
}

void PrintLayouts(juce::AudioPluginInstance& plugin)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        const char* name;
        Set in, out;
    };
    const Case cases[] = {{"mono -> mono", Set::mono(), Set::mono()},
                          {"stereo -> stereo", Set::stereo(), Set::stereo()},
                          {"mono -> stereo", Set::mono(), Set::stereo()}};
    std::printf("Layouts:\n");
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.in);
        layout.outputBuses.add(c.out);
        // This asks the module whether it would take the layout and does not switch it, so the
        // test signal afterwards runs with the layout the module already had.
        std::printf("  %-18s %s\n", c.name, plugin.checkBusesLayoutSupported(layout) ? "accepted" : "refused");
    }
}

double Rms(const juce::AudioBuffer<float>& buffer)
{
    double sum = 0.0;
    // Squares are summed as doubles over all channels together, giving one level for the whole
    // buffer. An empty buffer divides 0 by 1 and yields 0.
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            sum += (double) buffer.getSample(c, i) * buffer.getSample(c, i);
    return std::sqrt(sum / juce::jmax(1, buffer.getNumChannels() * buffer.getNumSamples()));
}

// Silence is handled apart and prints as minus infinity. An RMS of 0.5 gives about -6.0.
double Decibels(double rms) { return rms > 0.0 ? 20.0 * std::log10(rms) : -std::numeric_limits<double>::infinity(); }

// Two seconds of a 3 kHz tone with a click every quarter second.
void ProcessTestSignal(juce::AudioPluginInstance& plugin, double sampleRate, int blockSize)
{
    lumivex::HostPlayHead playHead;
    // The play head lives on this function's stack, so the module must be given nullptr again
    // before returning, or it would keep a pointer to a dead object.
    plugin.setPlayHead(&playHead);
    // Has to come before rendering, with the same block size as the blocks played below.
    plugin.prepareToPlay(sampleRate, blockSize);

    const int total = (int) (2.0 * sampleRate);
    juce::AudioBuffer<float> input(2, total);
    for (int i = 0; i < total; ++i)
    {
        float x = 0.25f * (float) std::sin(2.0 * juce::MathConstants<double>::pi * 3000.0 * i / sampleRate);
        // At 48000 Hz a click falls on every 12000th sample, eight in the two seconds. The tone
        // has 16 samples to a cycle there, so each click lands where the sine is about zero and
        // that sample is close to 0.5.
        if (i % (int) (sampleRate / 4) == 0)
            x += 0.5f;
        // Both channels get the same signal, so a difference between them in the output comes from
        // the module.
        input.setSample(0, i, x);
        input.setSample(1, i, x);
    }

    // A pattern with one entry repeats, so the host blocks have one nominal size throughout.
    const auto output = lumivex::RenderInBlocks(plugin, playHead, input, {blockSize}, sampleRate);
    plugin.releaseResources();
    plugin.setPlayHead(nullptr);

    std::printf("Test signal: %.1f s, 3 kHz tone with clicks, %d-sample blocks at %.0f Hz\n", total / sampleRate,
                blockSize, sampleRate);
    // The tone's peak of 0.25 sets this at about -15 dBFS; eight single-sample clicks hardly move
    // it.
    std::printf("  level in:  %.1f dBFS RMS\n", Decibels(Rms(input)));
    std::printf("  level out: %.1f dBFS RMS\n", Decibels(Rms(output)));
}

// Both the parser in main and the help in Usage are built from this one table, so an option added
// here is recognised and described together. It has to be handled in main as well.
CommandLine Options()
{
    return CommandLine({
        {"set", "", "PARAM=VALUE",
         "a parameter by ID or by the name the module shows; VALUE is on/off,\n"
         "a text the parameter shows or a number from 0 to 1"},
        {"help", "h", "", "this text"},
    });
}

juce::String Usage()
{
    return "Usage: lumivex-host describe [options] BUNDLE.vst3\n"
           "Loads a VST3 module as a DAW does, prints what a host sees of it (identity, channels,\n"
           "parameters and their texts, layouts) and plays a test signal through it.\n\n" +
           Options().Describe() + "\nExit codes: 0 done, 1 the module cannot be loaded, 2 the command line is wrong.\n";
}

int Fail(int code, const juce::String& message) { return ExitCodes::Fail("lumivex-host", code, message); }
} // namespace

int main(int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));
    auto line = Options();
    // Parsing, help and usage errors are all dealt with before JUCE's GUI side is started or a
    // module is loaded.
    if (auto problem = line.Parse(args))
        return Fail(ExitCodes::usage, *problem + "\n(see lumivex-host --help)");
    // Comes before the arguments are checked, so that --help works without a command.
    if (line.Has("help"))
    {
        std::printf("%s", Usage().toRawUTF8());
        return ExitCodes::done;
    }
    const auto& arguments = line.Arguments();
    // The order of the cases matters: an empty list first, then a wrong command, then a missing
    // bundle. What is left has at least three arguments, so arguments[2] exists: "describe a.vst3
    // b" reports b.
    if (arguments.size() != 2 || arguments[0] != "describe")
        return Fail(ExitCodes::usage, (arguments.isEmpty()          ? juce::String("nothing to do")
                                       : arguments[0] != "describe" ? "unknown command " + arguments[0]
                                       : arguments.size() < 2       ? juce::String("describe needs a bundle")
                                                                    : "unexpected argument " + arguments[2]) +
                                          "\n(see lumivex-host --help)");

    // Declared before the module's instance so that it is destroyed after it; the instance needs
    // JUCE running until it is gone.
    juce::ScopedJuceInitialiser_GUI juce;
    // A relative path is resolved against the working directory, while getChildFile leaves an
    // absolute one as it is.
    const juce::String bundle = juce::File::getCurrentWorkingDirectory().getChildFile(arguments[1]).getFullPathName();
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    juce::String error;
    // The scan supplies the description printed later, and Load supplies the live instance; both
    // are needed.
    auto types = lumivex::PluginHost::Scan(bundle, error);
    if (types.isEmpty())
        return Fail(ExitCodes::failed, error);
    auto plugin = lumivex::PluginHost::Load(bundle, sampleRate, blockSize, error);
    if (plugin == nullptr)
        return Fail(ExitCodes::failed, "cannot load " + bundle + ": " + error);

    // Assignments are applied in the order given, so the last one for a parameter stands. With
    // "--set=noise=on" the command line parser splits at the first "=" and passes on "noise=on",
    // which is split again here.
    for (const auto& assignment : line.Values("set"))
    {
        const auto key = assignment.upToFirstOccurrenceOf("=", false, false);
        auto* parameter = lumivex::PluginHost::FindParameterByIdOrName(*plugin, key);
        // Without an "=" the key is the whole text and may well name a parameter, so the sign is
        // tested separately. The module is loaded by now, but the exit code is still the one for a
        // wrong command line.
        if (!assignment.containsChar('=') || parameter == nullptr)
            return Fail(ExitCodes::usage, "unknown parameter in \"" + assignment + "\" (the module has: " +
                                              lumivex::PluginHost::ParameterNames(*plugin).joinIntoString(", ") + ")");
        const auto value =
            lumivex::PluginHost::ValueFromText(*parameter, assignment.fromFirstOccurrenceOf("=", false, false));
        if (!value)
            return Fail(ExitCodes::usage, "bad value in \"" + assignment + "\"");
        // Done before anything is printed or played, so the parameter texts and the level of the
        // test signal reflect the values set here.
        parameter->setValueNotifyingHost(*value);
    }

    PrintDescription(*types[0], *plugin);
    PrintParameters(*plugin);
    PrintLayouts(*plugin);
    ProcessTestSignal(*plugin, sampleRate, blockSize);
    return ExitCodes::done;
}
