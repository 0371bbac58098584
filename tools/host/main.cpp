// lumivex-host: loads a built VST3 bundle as a DAW would, prints what a host
// sees of it, and plays a built-in test signal through it.
#include "PluginHost.h"

#include <cmath>
#include <cstdio>

namespace
{
void PrintDescription(const juce::PluginDescription& d)
{
    std::printf("Plug-in:     %s\n", d.name.toRawUTF8());
    std::printf("Vendor:      %s\n", d.manufacturerName.toRawUTF8());
    std::printf("Version:     %s\n", d.version.toRawUTF8());
    std::printf("Category:    %s\n", d.category.toRawUTF8());
    std::printf("Format:      %s\n", d.pluginFormatName.toRawUTF8());
    std::printf("Inputs:      %d, outputs: %d\n", d.numInputChannels, d.numOutputChannels);
}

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
        std::printf("  %-18s %s\n", c.name, plugin.checkBusesLayoutSupported(layout) ? "accepted" : "refused");
    }
}

double Rms(const juce::AudioBuffer<float>& buffer)
{
    double sum = 0.0;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            sum += (double) buffer.getSample(c, i) * buffer.getSample(c, i);
    return std::sqrt(sum / juce::jmax(1, buffer.getNumChannels() * buffer.getNumSamples()));
}

double Decibels(double rms) { return rms > 0.0 ? 20.0 * std::log10(rms) : -std::numeric_limits<double>::infinity(); }

// Two seconds of a 3 kHz tone with a click every quarter second.
void ProcessTestSignal(juce::AudioPluginInstance& plugin, double sampleRate, int blockSize)
{
    lumivex::HostPlayHead playHead;
    plugin.setPlayHead(&playHead);
    plugin.prepareToPlay(sampleRate, blockSize);

    const int total = (int) (2.0 * sampleRate);
    juce::AudioBuffer<float> input(2, total), output(2, total);
    for (int i = 0; i < total; ++i)
    {
        float x = 0.25f * (float) std::sin(2.0 * juce::MathConstants<double>::pi * 3000.0 * i / sampleRate);
        if (i % (int) (sampleRate / 4) == 0)
            x += 0.5f;
        input.setSample(0, i, x);
        input.setSample(1, i, x);
    }

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block(2, blockSize);
    for (int start = 0; start < total; start += blockSize)
    {
        const int n = juce::jmin(blockSize, total - start);
        block.setSize(2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            block.copyFrom(c, 0, input, c, start, n);
        plugin.processBlock(block, midi);
        playHead.Advance(n, sampleRate);
        for (int c = 0; c < 2; ++c)
            output.copyFrom(c, start, block, c, 0, n);
    }
    plugin.releaseResources();
    plugin.setPlayHead(nullptr);

    std::printf("Test signal: %.1f s, 3 kHz tone with clicks, %d-sample blocks at %.0f Hz\n", total / sampleRate,
                blockSize, sampleRate);
    std::printf("  level in:  %.1f dBFS RMS\n", Decibels(Rms(input)));
    std::printf("  level out: %.1f dBFS RMS\n", Decibels(Rms(output)));
}

int Usage()
{
    std::fprintf(stderr, "usage: lumivex-host describe <bundle.vst3> [--set id=value ...]\n");
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || juce::String(argv[1]) != "describe")
        return Usage();

    juce::ScopedJuceInitialiser_GUI juce;
    const juce::String bundle = juce::File::getCurrentWorkingDirectory().getChildFile(argv[2]).getFullPathName();
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    juce::String error;
    auto types = lumivex::PluginHost::Scan(bundle, error);
    if (types.isEmpty())
    {
        std::fprintf(stderr, "lumivex-host: %s\n", error.toRawUTF8());
        return 1;
    }
    PrintDescription(*types[0]);

    auto plugin = lumivex::PluginHost::Load(bundle, sampleRate, blockSize, error);
    if (plugin == nullptr)
    {
        std::fprintf(stderr, "lumivex-host: cannot load %s: %s\n", bundle.toRawUTF8(), error.toRawUTF8());
        return 1;
    }

    for (int i = 3; i + 1 < argc; i += 2)
    {
        const juce::String option(argv[i]), assignment(argv[i + 1]);
        if (option != "--set" || !assignment.containsChar('='))
            return Usage();
        auto* parameter =
            lumivex::PluginHost::FindParameter(*plugin, assignment.upToFirstOccurrenceOf("=", false, false));
        if (parameter == nullptr)
        {
            std::fprintf(stderr, "lumivex-host: unknown parameter in %s\n", assignment.toRawUTF8());
            return 1;
        }
        parameter->setValueNotifyingHost(assignment.fromFirstOccurrenceOf("=", false, false).getFloatValue());
    }

    PrintParameters(*plugin);
    PrintLayouts(*plugin);
    ProcessTestSignal(*plugin, sampleRate, blockSize);
    return 0;
}
