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
#include <optional>
#include <vector>

namespace
{
constexpr double demoSampleRate = 48000.0;
constexpr double demoSeconds = 8.0;

int Fail(int code, const juce::String& message) { return ExitCodes::Fail("lumivex-render", code, message); }

// A bar redrawn in place on stderr, which keeps it out of the paths printed on stdout at the end.
class Progress
{
public:
    explicit Progress(bool show) : visible(show) {}
    void Update(double fraction)
    {
        const int percent = (int) (fraction * 100.0);
        // Many blocks may fall into the same percent; only a new one is drawn.
        if (!visible || percent == shown)
            return;
        shown = percent;
        // The precision in %.*s cuts the two fixed strings to length: at 50 % it prints 15 marks
        // and 15 dots, always 30 together.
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
    // A sibling lies in the target's own directory, so the move at the end need not carry the data
    // elsewhere.
    const auto partial = target.getSiblingFile(target.getFileName() + ".partial");
    partial.deleteFile();
    // The move runs only after a successful write, so a failed one leaves an existing target as it
    // was.
    const bool ok = write(partial) && partial.moveFileTo(target);
    if (!ok)
        partial.deleteFile();
    return ok;
}

/** TPDF dither of one step of 16 bits from a fixed seed, so that renders repeat exactly. Each channel's noise
    continues the previous channel's to the end of the file, so a block at a time gives the same noise as the
    whole file at once: a channel starts where the generator stands after the channels before it. */
class Dither16
{
public:
    Dither16(int channels, juce::int64 length)
    {
        // Each sample takes two draws, so with 1000 samples channel 1 starts 2000 draws after
        // channel 0. This holds only if `length` is the exact number of samples that Apply will
        // see per channel.
        for (int c = 0; c < channels; ++c)
            generators.emplace_back(SeedAfter(seed, 2 * (juce::uint64) length * (juce::uint64) c));
    }

    void Apply(juce::AudioBuffer<float>& block)
    {
        constexpr float step = 1.0f / 32768.0f;
        for (int c = 0; c < block.getNumChannels(); ++c)
        {
            auto& random = generators[(size_t) c];
            float* x = block.getWritePointer(c);
            // The difference of two even draws has a triangular distribution between minus one
            // step and one step.
            for (int i = 0; i < block.getNumSamples(); ++i)
                x[i] += (random.nextFloat() - random.nextFloat()) * step;
        }
    }

private:
    static constexpr juce::int64 seed = 16;
    std::vector<juce::Random> generators;

    // juce::Random's generator (seed * 0x5deece66d + 11, modulo 2^48) moved on `steps` draws at once.
    static juce::int64 SeedAfter(juce::int64 start, juce::uint64 steps)
    {
        // Products may overflow 64 bits, but that wraps modulo 2^64, which leaves the lower 48
        // bits right.
        constexpr juce::uint64 mask = 0xffffffffffffULL;
        // A draw maps s to s * multiply + add, and a run of draws has the same form. The pair
        // `multiply` and `add` stands for 1, 2, 4, ... draws in turn, and the total collects those
        // whose bit is set in `steps`: 5 draws are 1 and then 4. The work so grows with the number
        // of bits in `steps`, not with the length of the file.
        juce::uint64 multiply = 0x5deece66dULL, add = 11, totalMultiply = 1, totalAdd = 0;
        for (; steps > 0; steps >>= 1)
        {
            if (steps & 1)
            {
                totalMultiply = (totalMultiply * multiply) & mask;
                totalAdd = (totalAdd * multiply + add) & mask;
            }
            // Doubles the run: with multiplier 3 and addend 1, two draws give 3 * (3s + 1) + 1 =
            // 9s + 4, and 4 is 1 * (3 + 1). The addend comes first because it needs the multiplier
            // before it is squared.
            add = (add * (multiply + 1)) & mask;
            multiply = (multiply * multiply) & mask;
        }
        return (juce::int64)(((juce::uint64) start * totalMultiply + totalAdd) & mask);
    }
};

/** A WAV file written a block at a time. */
class WavOutput
{
public:
    bool Open(const juce::File& file, double sampleRate, int channels, int bits)
    {
        auto stream = std::make_unique<juce::FileOutputStream>(file);
        if (!stream->openedOk())
            return false;
        // JUCE writes 32-bit WAV as floating point.
        writer.reset(
            juce::WavAudioFormat().createWriterFor(stream.get(), sampleRate, (unsigned) channels, bits, {}, 0));
        // Without a writer the stream still belongs to its unique_ptr, which closes it on return.
        if (writer == nullptr)
            return false;
        stream.release(); // the writer owns the stream now
        return true;
    }
    bool Write(const juce::AudioBuffer<float>& block)
    {
        return writer->writeFromAudioSampleBuffer(block, 0, block.getNumSamples());
    }
    // Ends the writing: Write must not be called after it. The size is looked at only once the
    // writer is gone, because until then the file may be incomplete.
    bool Close(const juce::File& file)
    {
        writer.reset(); // finishes the header
        return file.getSize() > 44;
    }

private:
    std::unique_ptr<juce::AudioFormatWriter> writer;
};

bool WritePng(const juce::File& file, const juce::Image& image)
{
    juce::FileOutputStream stream(file);
    if (!stream.openedOk() || !juce::PNGImageFormat().writeImageToStream(image, stream))
        return false;
    // Buffered data may fail only when it reaches the disk, so the status counts only after the
    // flush.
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

    // Declared before the module's pointer and so destroyed after it: JUCE has to be up for as
    // long as the module lives.
    juce::ScopedJuceInitialiser_GUI juce;

    // The input: a file, read a block at a time, or the built-in demo.
    InputFile file;
    // Stays empty for a file; further down its sample count tells the demo from a file.
    juce::AudioBuffer<float> demo;
    std::vector<int> picked; // the input's channels that are rendered, counted from 1
    double sampleRate = demoSampleRate;
    int bits = 24;
    const auto name = options.input.getFullPathName();
    if (options.input == juce::File())
    {
        demo = DemoSignal::Make(demoSampleRate, demoSeconds);
        picked = {1, 2};
    }
    else
    {
        if (auto problem = InputFile::Open(options.input, file))
            return Fail(ExitCodes::failed, *problem);
        // Damage that the opening already found. Damage that shows only in the decoding is handled
        // after the pass.
        if (file.Truncated())
        {
            if (!options.allowTruncated)
                return Fail(ExitCodes::failed,
                            "cannot read " + name + ": " + *file.damage + "; --allow-truncated renders what it holds");
            std::fprintf(stderr, "lumivex-render: warning: %s: %s; rendering what it holds\n", name.toRawUTF8(),
                         file.damage->toRawUTF8());
            if (file.Length() == 0)
                return Fail(ExitCodes::failed, "cannot read " + name + ": it holds no samples");
        }

        // The module runs mono to mono or stereo to stereo: one or two channels, chosen when there are more.
        picked = options.channels;
        const int available = file.channels;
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
        // The command line could only be checked for its form; how many channels there are is
        // known only now.
        for (const int c : picked)
            if (c > available)
                return Fail(ExitCodes::usage, "--channels asks for channel " + juce::String(c) + " of " + name +
                                                  ", which has " + juce::String(available));
        sampleRate = file.sampleRate;
        // Rounds up to a format the output offers: 8 bits become 16, 20 become 24, and floats or
        // anything above 24 become 32-bit floating point.
        bits = file.floatingPoint || file.bitsPerSample > 24 ? 32 : (file.bitsPerSample <= 16 ? 16 : 24);
    }
    if (options.bits.isNotEmpty())
        bits = options.bits == "32f" ? 32 : options.bits.getIntValue();
    const int channels = (int) picked.size();

    // The module, loaded afresh for each pass with the settings asked for.
    juce::StringArray applied;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    // Fills `plugin` and `applied`, and returns the exit code with the message on failure or
    // nothing on success. A setting the module does not know counts as a mistake in the command
    // line, a module that does not load as a failed render.
    const auto load = [&]() -> std::optional<std::pair<int, juce::String>>
    {
        juce::String error;
        plugin = lumivex::PluginHost::Load(options.plugin.getFullPathName(), sampleRate, options.blockSize, error);
        if (plugin == nullptr)
            return std::pair{ExitCodes::failed,
                             "cannot load the module " + options.plugin.getFullPathName() + ": " + error};
        if (!lumivex::PluginHost::SetChannels(*plugin, channels))
            return std::pair{ExitCodes::failed,
                             "the module refuses " + juce::String(channels == 1 ? "mono" : "stereo") + " audio"};
        // A second pass would otherwise list each setting twice in the picture's title.
        applied.clearQuick();
        for (const auto& [key, text] : options.settings)
        {
            auto* parameter = lumivex::PluginHost::FindParameterByIdOrName(*plugin, key);
            if (parameter == nullptr)
                return std::pair{ExitCodes::usage,
                                 "unknown parameter \"" + key + "\" (the module has: " +
                                     lumivex::PluginHost::ParameterNames(*plugin).joinIntoString(", ") + ")"};
            const auto value = lumivex::PluginHost::ValueFromText(*parameter, text);
            if (!value)
                return std::pair{ExitCodes::usage, "bad value \"" + text + "\" for " + key};
            parameter->setValueNotifyingHost(*value);
            // Records the value as the module shows it, which may differ from what was typed.
            applied.add(parameter->getName(100) + " = " + parameter->getText(*value, 64).trim());
        }
        return std::nullopt;
    };

    // Input, effect and output a block at a time, so that memory is the same for any length. A decoder that
    // stops early (damage only the decoding finds) makes the file shorter than it promised: the render starts
    // again at that length, once, so that the output and the pictures hold exactly what the file does.
    const auto partial = options.output.getSiblingFile(options.output.getFileName() + ".partial");
    const int block = options.blockSize;
    constexpr int pictureWidth = 600, pictureHeight = 400;
    std::optional<Spectrogram::Frames> inputFrames, outputFrames;
    // A pass that reads everything leaves by the break; one that stops early either returns or
    // goes round once more. If a file promises 100000 samples and stops at 60000, the second pass
    // renders 60000.
    for (int pass = 0;; ++pass)
    {
        // Read has lowered Length by the time a second pass asks for it.
        const juce::int64 total = demo.getNumSamples() > 0 ? demo.getNumSamples() : file.Length();
        if (auto problem = load())
            return Fail(problem->first, problem->second);
        lumivex::HostPlayHead playHead;
        playHead.info.setBpm(options.bpm);
        playHead.info.setTimeSignature(juce::AudioPlayHead::TimeSignature{options.numerator, options.denominator});
        playHead.info.setPpqPosition(options.start);
        plugin->setPlayHead(&playHead);
        plugin->setPlayConfigDetails(channels, channels, sampleRate, block);
        plugin->prepareToPlay(sampleRate, block);

        // FileOutputStream appends to a file that exists, so leftovers of an earlier pass or run
        // must go first.
        partial.deleteFile();
        WavOutput output;
        if (!output.Open(partial, sampleRate, channels, bits))
            return Fail(ExitCodes::failed, "cannot write " + options.output.getFullPathName());
        // Replaces the frames of an earlier pass, whose columns were spaced for the longer length.
        inputFrames.emplace(total, pictureWidth);
        outputFrames.emplace(total, pictureWidth);
        std::optional<Dither16> dither;
        if (bits == 16)
            dither.emplace(channels, total);
        // Shown only for more than 20 seconds of audio.
        Progress progress(!options.quiet && (double) total > 20.0 * sampleRate);

        // `read` takes all the input's channels, `audio` only the picked ones.
        juce::AudioBuffer<float> read(demo.getNumSamples() > 0 ? demo.getNumChannels() : file.channels, block);
        juce::AudioBuffer<float> audio(channels, block), written(channels, block);
        juce::MidiBuffer midi;
        bool stopped = false, wrote = true;
        for (juce::int64 start = 0; start < total && !stopped && wrote; start += block)
        {
            // The last block may be shorter: 1200 samples in blocks of 512 give 512, 512 and 176.
            const int length = (int) juce::jmin((juce::int64) block, total - start);
            // The last argument keeps the memory already held, so a shorter last block allocates
            // nothing.
            read.setSize(read.getNumChannels(), length, false, false, true);
            if (demo.getNumSamples() > 0)
                for (int c = 0; c < read.getNumChannels(); ++c)
                    read.copyFrom(c, 0, demo, c, (int) start, length);
            else
                stopped = !file.Read(read, start);
            // Drops the whole block, even the part decoded before the stop; the next pass reads
            // that part again as its shorter last block.
            if (stopped)
                break;
            audio.setSize(channels, length, false, false, true);
            for (int k = 0; k < channels; ++k)
                audio.copyFrom(k, 0, read, picked[(size_t) k] - 1, 0, length);
            // Has to come before processBlock, which overwrites `audio` with the output.
            inputFrames->Add(audio, start);
            plugin->processBlock(audio, midi);
            // Moves on only after the processing, so that the module sees the position of the
            // block's first sample.
            playHead.Advance(length, sampleRate);
            outputFrames->Add(audio, start);
            // Dither goes onto a copy: the output's picture is made from the audio without it.
            written.makeCopyOf(audio, true);
            if (dither)
                dither->Apply(written);
            wrote = output.Write(written);
            progress.Update((double) (start + length) / (double) total);
        }
        plugin->releaseResources();
        // The play head ends with this pass while the module lives on until the next load, so the
        // pointer is taken back.
        plugin->setPlayHead(nullptr);
        // Close stands first so that it runs even after a failed write; the other way round &&
        // would skip it and leave the file open.
        wrote = output.Close(partial) && wrote;
        if (!wrote)
        {
            partial.deleteFile();
            return Fail(ExitCodes::failed, "cannot write " + options.output.getFullPathName());
        }
        // The demo has no reader to ask, so its sample count is tested first. The check comes
        // before that of `stopped`, because a file written over during the render can look like a
        // damaged one.
        if (demo.getNumSamples() == 0 && file.Changed())
        {
            partial.deleteFile();
            return Fail(ExitCodes::failed, "cannot read " + name + ": it changed while it was read");
        }
        if (!stopped)
            break;
        partial.deleteFile();
        if (!options.allowTruncated)
            return Fail(ExitCodes::failed,
                        "cannot read " + name + ": " + *file.damage + "; --allow-truncated renders what it holds");
        if (file.Length() == 0)
            return Fail(ExitCodes::failed, "cannot read " + name + ": it holds no samples");
        // The second pass asks for no more than the first one got, so another stop means the
        // length cannot be relied on, and trying again might never end.
        if (pass > 0)
            return Fail(ExitCodes::failed,
                        "cannot read " + name + ": its decoding stops at another place each time it is read");
        std::fprintf(stderr, "lumivex-render: warning: %s: %s; rendering what it holds\n", name.toRawUTF8(),
                     file.damage->toRawUTF8());
        // Keeps the shortened length and the damage message while the new decoder starts at the
        // beginning.
        if (!file.Reopen(options.input))
            return Fail(ExitCodes::failed, "cannot read " + name + ": it was replaced while it was read");
    }
    // An output from an earlier run is replaced only here, once the whole render has been written
    // and closed.
    if (!partial.moveFileTo(options.output))
    {
        partial.deleteFile();
        return Fail(ExitCodes::failed, "cannot write " + options.output.getFullPathName());
    }

    const auto title = applied.isEmpty() ? juce::String("Output") : "Output: " + applied.joinIntoString(", ");
    const auto picture = Spectrogram::SideBySide(inputFrames->Render(pictureHeight), "Input",
                                                 outputFrames->Render(pictureHeight), title, sampleRate);
    // The pictures are drawn, so the samples behind them can go before the PNG is written.
    inputFrames.reset();
    outputFrames.reset();
    const bool wrotePicture =
        WriteAtomically(options.picture, [&](const juce::File& target) { return WritePng(target, picture); });
    if (!wrotePicture)
    {
        // The output is already in its place by now; it is removed so that a failed run does not
        // leave it without its picture.
        options.output.deleteFile();
        return Fail(ExitCodes::failed, "cannot write " + options.picture.getFullPathName());
    }

    // Printed only once both files are in place, one path per line, the audio first.
    std::printf("%s\n%s\n", options.output.getFullPathName().toRawUTF8(),
                options.picture.getFullPathName().toRawUTF8());
    return ExitCodes::done;
}
