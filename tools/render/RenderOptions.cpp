#include "RenderOptions.h"

juce::String RenderOptions::Usage()
{
    return "usage: lumivex-render [INPUT.wav|INPUT.flac] [options]\n"
           "Plays audio through the built Lumivex VST3 module and writes the result and a spectrogram.\n"
           "Without INPUT a built-in demo (tone, high-frequency sweep, clicks) is rendered.\n"
           "\n"
           "  -o, --output FILE.wav      output audio (default: INPUT-lumivex.wav, or lumivex-demo.wav)\n"
           "  --png FILE.png             spectrogram of input and output (default: output with .png)\n"
           "  --set PARAM=VALUE          a parameter by ID or name: noise, speedh, speedq, speedblend,\n"
           "                             bloksize, xfade; VALUE is on/off, a mode name (bar, half, 4th,\n"
           "                             8th, 16th) or a normalised number from 0 to 1\n"
           "  --bpm N                    tempo in quarter notes per minute (default 120)\n"
           "  --time-signature N/D       (default 4/4)\n"
           "  --start Q                  song position of the first sample in quarter notes (default 0)\n"
           "  --block N                  host block size in samples, 1 to 65536 (default 512)\n"
           "  --plugin PATH.vst3         the module to load (default: ~/.vst3/Vornell Lumivex.vst3)\n"
           "  -q, --quiet                no progress bar\n"
           "\n"
           "Exit codes: 0 done, 1 the render failed (unreadable input, module not loadable, cannot write),\n"
           "2 the command line is wrong (unknown option or parameter, bad value).\n";
}

std::optional<juce::String> RenderOptions::Parse(const juce::StringArray& args, RenderOptions& options)
{
    const auto here = juce::File::getCurrentWorkingDirectory();
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const auto value = [&]() -> std::optional<juce::String>
        {
            if (i + 1 >= args.size())
                return std::nullopt;
            return args[++i];
        };
        const auto number = [](const juce::String& text, double& out)
        {
            const auto trimmed = text.trim();
            if (trimmed.isEmpty() || !trimmed.containsOnly("0123456789.-+eE"))
                return false;
            out = trimmed.getDoubleValue();
            return std::isfinite(out);
        };

        if (arg == "-h" || arg == "--help")
            return Usage();
        if (arg == "-q" || arg == "--quiet")
        {
            options.quiet = true;
            continue;
        }
        if (!arg.startsWith("-"))
        {
            if (options.input != juce::File())
                return "more than one input file given: " + arg;
            options.input = here.getChildFile(arg);
            continue;
        }

        const auto v = value();
        if (!v)
            return "option " + arg + " needs a value";
        if (arg == "-o" || arg == "--output")
            options.output = here.getChildFile(*v);
        else if (arg == "--png")
            options.picture = here.getChildFile(*v);
        else if (arg == "--plugin")
            options.plugin = here.getChildFile(*v);
        else if (arg == "--set")
        {
            if (!v->containsChar('=') || v->startsWithChar('='))
                return "--set wants PARAM=VALUE, not " + *v;
            options.settings.push_back(
                {v->upToFirstOccurrenceOf("=", false, false), v->fromFirstOccurrenceOf("=", false, false)});
        }
        else if (arg == "--bpm")
        {
            if (!number(*v, options.bpm) || options.bpm <= 0.0 || options.bpm > 10000.0)
                return "--bpm wants a tempo above 0, not " + *v;
        }
        else if (arg == "--start")
        {
            if (!number(*v, options.start) || options.start < 0.0)
                return "--start wants a position of 0 or more quarter notes, not " + *v;
        }
        else if (arg == "--block")
        {
            double block = 0.0;
            if (!number(*v, block) || block < 1.0 || block > 65536.0 || block != std::floor(block))
                return "--block wants a whole number of samples from 1 to 65536, not " + *v;
            options.blockSize = (int) block;
        }
        else if (arg == "--time-signature")
        {
            const auto n = v->upToFirstOccurrenceOf("/", false, false), d = v->fromFirstOccurrenceOf("/", false, false);
            if (!v->containsChar('/') || !n.containsOnly("0123456789") || !d.containsOnly("0123456789") ||
                n.getIntValue() < 1 || d.getIntValue() < 1 || n.length() > 3 || d.length() > 3)
                return "--time-signature wants N/D such as 3/4, not " + *v;
            options.numerator = n.getIntValue();
            options.denominator = d.getIntValue();
        }
        else
            return "unknown option " + arg;
    }

    if (options.output == juce::File())
        options.output =
            options.input == juce::File()
                ? here.getChildFile("lumivex-demo.wav")
                : options.input.getSiblingFile(options.input.getFileNameWithoutExtension() + "-lumivex.wav");
    if (options.picture == juce::File())
        options.picture = options.output.withFileExtension("png");
    if (options.plugin == juce::File())
        options.plugin =
            juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(".vst3/Vornell Lumivex.vst3");
    return std::nullopt;
}
