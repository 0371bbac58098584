// lumivex-render: plays audio through the built Lumivex VST3 module offline,
// with a simulated transport, and writes the result and a spectrogram.
#include "AudioFileCheck.h"
#include "DemoSignal.h"
#include "ExitCodes.h"
#include "InputFile.h"
#include "PluginHost.h"
#include "RenderOptions.h"
#include "Spectrogram.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <functional>

namespace
{
constexpr double demoSampleRate = 48000.0;
constexpr double demoSeconds = 8.0;

int Fail(int code, const juce::String& message) { return ExitCodes::Fail("lumivex-render", code, message); }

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

// TPDF dither of one step of 16 bits, from a fixed seed so that renders repeat exactly.
void Dither16(juce::AudioBuffer<float>& audio)
{
    juce::Random random(16);
    constexpr float step = 1.0f / 32768.0f;
    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        float* x = audio.getWritePointer(c);
        for (int i = 0; i < audio.getNumSamples(); ++i)
            x[i] += (random.nextFloat() - random.nextFloat()) * step;
    }
}

bool WriteWav(const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits)
{
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    if (!stream->openedOk())
        return false;
    juce::WavAudioFormat wav;
    // JUCE writes 32-bit WAV as floating point.
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), sampleRate, (unsigned) audio.getNumChannels(), bits, {}, 0));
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

    RenderOptions options;
    if (auto problem = RenderOptions::Parse(args, options))
        return Fail(ExitCodes::usage, *problem + "\n(see lumivex-render --help)");
    if (options.help)
    {
        std::printf("%s", RenderOptions::Usage().toRawUTF8());
        return ExitCodes::done;
    }
    if (options.version)
    {
        std::printf("lumivex-render %s\n", LUMIVEX_VERSION);
        return ExitCodes::done;
    }

    juce::ScopedJuceInitialiser_GUI juce;

    // The input: a file, or the built-in demo.
    juce::AudioBuffer<float> input;
    double sampleRate = demoSampleRate;
    int bits = 24;
    if (options.input == juce::File())
    {
        input = DemoSignal::Make(demoSampleRate, demoSeconds);
    }
    else
    {
        InputFile file;
        if (auto problem = InputFile::Read(options.input, file))
            return Fail(ExitCodes::failed, *problem);
        const auto name = options.input.getFullPathName();
        if (file.Truncated())
        {
            const auto what = *file.damage;
            if (!options.allowTruncated)
                return Fail(ExitCodes::failed,
                            "cannot read " + name + ": " + what + "; --allow-truncated renders what it holds");
            std::fprintf(stderr, "lumivex-render: warning: %s: %s; rendering what it holds\n", name.toRawUTF8(),
                         what.toRawUTF8());
            if (file.extent.present == 0)
                return Fail(ExitCodes::failed, "cannot read " + name + ": it holds no samples");
        }

        // The module runs mono to mono or stereo to stereo: one or two channels, chosen when there are more.
        auto picked = options.channels;
        const int available = file.audio.getNumChannels();
        if (picked.empty())
        {
            if (available > 2)
                return Fail(ExitCodes::usage,
                            name + " has " + juce::String(available) +
                                " channels; the plug-in takes one or two: choose them with --channels, "
                                "such as --channels 1,2 or --channels " +
                                juce::String(available - 1) + "," + juce::String(available));
            for (int c = 1; c <= available; ++c)
                picked.push_back(c);
        }
        for (const int c : picked)
            if (c > available)
                return Fail(ExitCodes::usage, "--channels asks for channel " + juce::String(c) + " of " + name +
                                                  ", which has " + juce::String(available));
        input.setSize((int) picked.size(), file.audio.getNumSamples());
        for (size_t k = 0; k < picked.size(); ++k)
            input.copyFrom((int) k, 0, file.audio, picked[k] - 1, 0, file.audio.getNumSamples());
        sampleRate = file.sampleRate;
        bits = file.floatingPoint || file.bitsPerSample > 24 ? 32 : (file.bitsPerSample <= 16 ? 16 : 24);
    }
    if (options.bits.isNotEmpty())
        bits = options.bits == "32f" ? 32 : options.bits.getIntValue();

    juce::String error;
    auto plugin = lumivex::PluginHost::Load(options.plugin.getFullPathName(), sampleRate, options.blockSize, error);
    if (plugin == nullptr)
        return Fail(ExitCodes::failed, "cannot load the module " + options.plugin.getFullPathName() + ": " + error);
    const int channels = input.getNumChannels();
    if (!lumivex::PluginHost::SetChannels(*plugin, channels))
        return Fail(ExitCodes::failed,
                    "the module refuses " + juce::String(channels == 1 ? "mono" : "stereo") + " audio");

    juce::StringArray applied;
    for (const auto& [key, text] : options.settings)
    {
        auto* parameter = lumivex::PluginHost::FindParameterByIdOrName(*plugin, key);
        if (parameter == nullptr)
            return Fail(ExitCodes::usage, "unknown parameter \"" + key + "\" (the module has: " +
                                              lumivex::PluginHost::ParameterNames(*plugin).joinIntoString(", ") + ")");
        const auto value = lumivex::PluginHost::ValueFromText(*parameter, text);
        if (!value)
            return Fail(ExitCodes::usage, "bad value \"" + text + "\" for " + key);
        parameter->setValueNotifyingHost(*value);
        applied.add(parameter->getName(100) + " = " + parameter->getText(*value, 64).trim());
    }

    lumivex::HostPlayHead playHead;
    playHead.info.setBpm(options.bpm);
    playHead.info.setTimeSignature(juce::AudioPlayHead::TimeSignature{options.numerator, options.denominator});
    playHead.info.setPpqPosition(options.start);
    plugin->setPlayHead(&playHead);
    plugin->setPlayConfigDetails(channels, channels, sampleRate, options.blockSize);
    plugin->prepareToPlay(sampleRate, options.blockSize);

    const int total = input.getNumSamples();
    Progress progress(!options.quiet && total > 20.0 * sampleRate);
    lumivex::RenderHooks hooks;
    hooks.after = [&](const lumivex::BlockInfo& block, double)
    { progress.Update((double) (block.start + block.length) / total); };
    auto output = lumivex::RenderInBlocks(*plugin, playHead, input, {options.blockSize}, sampleRate, hooks);
    plugin->releaseResources();
    plugin->setPlayHead(nullptr);

    auto written = output;
    if (bits == 16)
        Dither16(written);
    const bool wroteAudio = WriteAtomically(options.output, [&](const juce::File& file)
                                            { return WriteWav(file, written, sampleRate, bits); });
    if (!wroteAudio)
        return Fail(ExitCodes::failed, "cannot write " + options.output.getFullPathName());

    const auto inputPicture = Spectrogram::Render(input, sampleRate, 600, 400);
    const auto outputPicture = Spectrogram::Render(output, sampleRate, 600, 400);
    const auto title = applied.isEmpty() ? juce::String("Output") : "Output: " + applied.joinIntoString(", ");
    const auto picture = Spectrogram::SideBySide(inputPicture, "Input", outputPicture, title, sampleRate);
    const bool wrotePicture =
        WriteAtomically(options.picture, [&](const juce::File& file) { return WritePng(file, picture); });
    if (!wrotePicture)
    {
        options.output.deleteFile();
        return Fail(ExitCodes::failed, "cannot write " + options.picture.getFullPathName());
    }

    std::printf("%s\n%s\n", options.output.getFullPathName().toRawUTF8(),
                options.picture.getFullPathName().toRawUTF8());
    return ExitCodes::done;
}
