// lumivex-render: plays audio through the built Lumivex VST3 module offline,
// with a simulated transport, and writes the result and a spectrogram.
#include "DemoSignal.h"
#include "PluginHost.h"
#include "RenderOptions.h"
#include "Spectrogram.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <functional>

namespace
{
constexpr int exitFailed = 1;
constexpr int exitUsage = 2;
constexpr double demoSampleRate = 48000.0;
constexpr double demoSeconds = 8.0;

int Fail(int code, const juce::String& message)
{
    std::fprintf(stderr, "lumivex-render: %s\n", message.toRawUTF8());
    return code;
}

// Finds the value a parameter needs for a text: on/off, a name it shows, or a normalised number.
std::optional<float> ValueFor(juce::AudioProcessorParameter& parameter, const juce::String& text)
{
    const auto wanted = text.trim();
    if (wanted.equalsIgnoreCase("on") || wanted.equalsIgnoreCase("true"))
        return 1.0f;
    if (wanted.equalsIgnoreCase("off") || wanted.equalsIgnoreCase("false"))
        return 0.0f;
    if (wanted.isNotEmpty() && wanted.containsOnly("0123456789.") && wanted.containsAnyOf("0123456789"))
    {
        const double number = wanted.getDoubleValue();
        if (number >= 0.0 && number <= 1.0)
            return (float) number;
        return std::nullopt;
    }
    // A name the parameter shows: take the middle of the values that show it, or its end.
    constexpr int steps = 1000;
    int first = -1, last = -1;
    for (int i = 0; i <= steps; ++i)
    {
        if (parameter.getText((float) i / steps, 64).trim().equalsIgnoreCase(wanted))
        {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first < 0)
        return std::nullopt;
    if (first == 0)
        return 0.0f;
    if (last == steps)
        return 1.0f;
    return (float) (first + last) / (2.0f * steps);
}

juce::AudioProcessorParameter* FindByIdOrName(juce::AudioPluginInstance& plugin, const juce::String& key)
{
    if (auto* byId = lumivex::PluginHost::FindParameter(plugin, key.trim()))
        return byId;
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName(100).equalsIgnoreCase(key.trim()))
            return parameter;
    return nullptr;
}

class Progress
{
public:
    explicit Progress(bool show) : visible(show) {}
    void Update(double fraction)
    {
        const int percent = (int) (fraction * 100.0);
        if (!visible || percent == shown)
            return;
        shown = percent;
        const int bar = percent * 30 / 100;
        std::fprintf(stderr, "\rrendering [%.*s%.*s] %3d%%", bar, "##############################", 30 - bar,
                     "..............................", percent);
        if (percent == 100)
            std::fprintf(stderr, "\n");
        std::fflush(stderr);
    }

private:
    bool visible;
    int shown = -1;
};

// Writes to a temporary sibling first, so a failed run leaves no half-written file behind.
bool WriteAtomically(const juce::File& target, const std::function<bool(const juce::File&)>& write)
{
    const auto partial = target.getSiblingFile(target.getFileName() + ".partial");
    partial.deleteFile();
    const bool ok = write(partial) && partial.moveFileTo(target);
    if (!ok)
        partial.deleteFile();
    return ok;
}

bool WriteWav(const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    if (!stream->openedOk())
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), sampleRate, (unsigned) audio.getNumChannels(), 24, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns the stream now
    if (!writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples()))
        return false;
    writer.reset(); // finishes the header
    return file.getSize() > 44;
}

bool WritePng(const juce::File& file, const juce::Image& image)
{
    juce::FileOutputStream stream(file);
    if (!stream.openedOk() || !juce::PNGImageFormat().writeImageToStream(image, stream))
        return false;
    stream.flush();
    return stream.getStatus().wasOk();
}
} // namespace

int main(int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));
    if (args.contains("-h") || args.contains("--help"))
    {
        std::printf("%s", RenderOptions::Usage().toRawUTF8());
        return 0;
    }

    RenderOptions options;
    if (auto problem = RenderOptions::Parse(args, options))
        return Fail(exitUsage, *problem + "\n(see lumivex-render --help)");

    juce::ScopedJuceInitialiser_GUI juce;

    // The input: a file, or the built-in demo.
    juce::AudioBuffer<float> input;
    double sampleRate = demoSampleRate;
    if (options.input == juce::File())
    {
        input = DemoSignal::Make(demoSampleRate, demoSeconds);
    }
    else
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        if (!options.input.existsAsFile())
            return Fail(exitFailed, "cannot read " + options.input.getFullPathName() + ": no such file");
        std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(options.input));
        if (reader == nullptr)
            return Fail(exitFailed, "cannot read " + options.input.getFullPathName() + ": not a WAV or FLAC file");
        if (reader->lengthInSamples <= 0 || reader->lengthInSamples > (juce::int64) std::numeric_limits<int>::max() ||
            reader->numChannels < 1 || reader->sampleRate <= 0.0)
            return Fail(exitFailed, "cannot read " + options.input.getFullPathName() + ": empty or unsupported layout");
        sampleRate = reader->sampleRate;
        juce::AudioBuffer<float> file((int) reader->numChannels, (int) reader->lengthInSamples);
        if (!reader->read(&file, 0, file.getNumSamples(), 0, true, true))
            return Fail(exitFailed, "cannot read " + options.input.getFullPathName() + ": the file is damaged");
        // The module works in stereo: mono input goes to both sides, extra channels are left out.
        input.setSize(2, file.getNumSamples());
        input.copyFrom(0, 0, file, 0, 0, file.getNumSamples());
        input.copyFrom(1, 0, file, file.getNumChannels() > 1 ? 1 : 0, 0, file.getNumSamples());
    }

    juce::String error;
    auto plugin = lumivex::PluginHost::Load(options.plugin.getFullPathName(), sampleRate, options.blockSize, error);
    if (plugin == nullptr)
        return Fail(exitFailed, "cannot load the module " + options.plugin.getFullPathName() + ": " + error);

    juce::StringArray applied;
    for (const auto& [key, text] : options.settings)
    {
        auto* parameter = FindByIdOrName(*plugin, key);
        if (parameter == nullptr)
            return Fail(exitUsage, "unknown parameter \"" + key +
                                       "\" (known: noise, speedh, speedq, speedblend, bloksize, xfade)");
        const auto value = ValueFor(*parameter, text);
        if (!value)
            return Fail(exitUsage, "bad value \"" + text + "\" for " + key);
        parameter->setValueNotifyingHost(*value);
        applied.add(parameter->getName(100) + " = " + parameter->getText(*value, 64).trim());
    }

    lumivex::HostPlayHead playHead;
    playHead.info.setBpm(options.bpm);
    playHead.info.setTimeSignature(juce::AudioPlayHead::TimeSignature{options.numerator, options.denominator});
    playHead.info.setPpqPosition(options.start);
    plugin->setPlayHead(&playHead);
    plugin->setPlayConfigDetails(2, 2, sampleRate, options.blockSize);
    plugin->prepareToPlay(sampleRate, options.blockSize);

    const int total = input.getNumSamples();
    juce::AudioBuffer<float> output(2, total);
    juce::AudioBuffer<float> block(2, options.blockSize);
    juce::MidiBuffer midi;
    Progress progress(!options.quiet && total > 20.0 * sampleRate);
    for (int start = 0; start < total; start += options.blockSize)
    {
        const int n = juce::jmin(options.blockSize, total - start);
        block.setSize(2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            block.copyFrom(c, 0, input, c, start, n);
        plugin->processBlock(block, midi);
        playHead.Advance(n, sampleRate);
        for (int c = 0; c < 2; ++c)
            output.copyFrom(c, start, block, c, 0, n);
        progress.Update((double) (start + n) / total);
    }
    plugin->releaseResources();
    plugin->setPlayHead(nullptr);

    const bool wroteAudio =
        WriteAtomically(options.output, [&](const juce::File& file) { return WriteWav(file, output, sampleRate); });
    if (!wroteAudio)
        return Fail(exitFailed, "cannot write " + options.output.getFullPathName());

    const auto inputPicture = Spectrogram::Render(input, sampleRate, 600, 400);
    const auto outputPicture = Spectrogram::Render(output, sampleRate, 600, 400);
    const auto title = applied.isEmpty() ? juce::String("Output") : "Output: " + applied.joinIntoString(", ");
    const auto picture = Spectrogram::SideBySide(inputPicture, "Input", outputPicture, title, sampleRate);
    const bool wrotePicture =
        WriteAtomically(options.picture, [&](const juce::File& file) { return WritePng(file, picture); });
    if (!wrotePicture)
    {
        options.output.deleteFile();
        return Fail(exitFailed, "cannot write " + options.picture.getFullPathName());
    }

    std::printf("%s\n%s\n", options.output.getFullPathName().toRawUTF8(),
                options.picture.getFullPathName().toRawUTF8());
    return 0;
}
