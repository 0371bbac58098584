/*
 * Turns the command line into a filled RenderOptions, or into the message that tells the user what
 * is wrong with it. One table of options serves both the parsing and the help text, so the two
 * cannot list different options. Parse checks the values one after another and returns at the
 * first mistake, leaving the options half filled. Paths that were not given are derived last,
 * since the picture's default depends on the output's and the output's on the input's. Whether a
 * channel or a parameter exists is left to the caller, as that takes the file or the module.
 */
#include "RenderOptions.h"

#include "AudioFileOpening.h"

#include "CommandLine.h"
#include "MusicalTime.h"

namespace
{
// The long names are the keys by which Parse asks for values, so a name changed here must change
// there too. The defaults in the descriptions are only text: the values themselves stand in the
// header and at the end of Parse.
CommandLine Options()
{
    return CommandLine({
        {"output", "o", "FILE.wav", "output audio (default: INPUT-lumivex.wav, or lumivex-demo.wav)"},
        {"png", "", "FILE.png", "spectrogram of input and output (default: the output with .png)"},
        {"set", "", "PARAM=VALUE",
         "a parameter by ID (noise, speedh, ...) or by the name the module shows\n"
         "(\"Half Speed\"; lumivex-host describe lists them); VALUE is on/off, a text\n"
         "the parameter shows (bar, half, 4th, 8th, 16th) or a number from 0 to 1"},
        {"bpm", "", "N", "tempo in quarter notes per minute, " + MusicalTime::TempoRange() + " (default 120)"},
        {"time-signature", "", "N/D", "time signature: " + MusicalTime::TimeSignatureLimits() + " (default 4/4)"},
        {"start", "", "Q", "song position of the first sample in quarter notes (default 0)"},
        {"block", "", "N", "host block size in samples, 1 to 65536 (default 512)"},
        {"channels", "", "A[,B]",
         "the input channels to render, counted from 1: one (mono) or two\n"
         "(stereo); needed for files with more than two"},
        {"bits", "", "16|24|32f",
         "output sample format (default: the input's; 24 for the demo);\n"
         "16-bit output gets TPDF dither"},
        {"allow-truncated", "", "", "render a file cut short (what it holds), with a warning"},
        {"plugin", "", "PATH.vst3",
         "the module to load (default: ~/.vst3/Vornell Lumivex.vst3, else\n"
         "/usr/lib/vst3/Vornell Lumivex.vst3)"},
        {"quiet", "q", "", "no progress bar"},
        {"version", "", "", "the version"},
        {"help", "h", "", "this text"},
    });
}

// Sets `out` to 0 when the text is no number, so only the result tells a mistake from a real 0.
bool Number(const juce::String& text, double& out)
{
    const auto number = CommandLine::Number(text);
    out = number.value_or(0.0);
    return number.has_value();
}
} // namespace

juce::String RenderOptions::Usage()
{
    return juce::String("Usage: lumivex-render [options] [INPUT]\n"
                        "Plays audio through the built Lumivex VST3 module and writes the result and a spectrogram.\n"
                        "INPUT is a ") +
           AudioFileOpening::formats +
           " file; without it a built-in demo (tone, high-frequency\n"
           "sweep, clicks) is rendered. A file cut short (its data ends before its header or stream info\n"
           "says) is refused unless --allow-truncated. A mono file is rendered mono, a stereo file\n"
           "stereo; pick the channels of a file with more. The output is a WAV file in the input's sample\n"
           "format. Input, effect and output go a block at a time, so the memory it takes is the same for\n"
           "any length (about 50 MB for stereo at 44.1 kHz, a little more at higher rates).\n"
           "\n" +
           Options().Describe() +
           "\n"
           "Exit codes: 0 done, 1 the render failed (unreadable or truncated input, module not loadable,\n"
           "cannot write), 2 the command line is wrong (unknown option or parameter, bad value).\n";
}

std::optional<juce::String> RenderOptions::Parse(const juce::StringArray& args, RenderOptions& options)
{
    auto line = Options();
    if (auto problem = line.Parse(args))
        return problem;
    options.help = line.Has("help");
    options.version = line.Has("version");
    // Returns before the values below are checked: `--help --block 0` still gives the help.
    if (options.help || options.version)
        return std::nullopt;

    // Relative paths start from the current directory; getChildFile takes an absolute path as it
    // is.
    const auto here = juce::File::getCurrentWorkingDirectory();
    const auto& arguments = line.Arguments();
    if (arguments.size() > 1)
        return "unexpected argument " + arguments[1] + " (one input file at most)";
    if (arguments.size() == 1)
        options.input = here.getChildFile(arguments[0]);
    options.quiet = line.Has("quiet");
    options.allowTruncated = line.Has("allow-truncated");
    if (line.Has("output"))
        options.output = here.getChildFile(line.Value("output"));
    if (line.Has("png"))
        options.picture = here.getChildFile(line.Value("png"));
    if (line.Has("plugin"))
        options.plugin = here.getChildFile(line.Value("plugin"));

    for (const auto& assignment : line.Values("set"))
    {
        if (!assignment.containsChar('=') || assignment.startsWithChar('='))
            return "--set wants PARAM=VALUE, not " + assignment;
        // Only the first = splits, so a value may contain another: a=b=c becomes a and b=c. An
        // empty value passes here and is judged when the module reads it.
        options.settings.push_back(
            {assignment.upToFirstOccurrenceOf("=", false, false), assignment.fromFirstOccurrenceOf("=", false, false)});
    }
    std::optional<double> bpm;
    std::optional<MusicalTime::TimeSignature> signature;
    if (auto problem = MusicalTime::ReadOptions(line, bpm, signature))
        return problem;
    options.bpm = bpm.value_or(options.bpm);
    if (signature)
    {
        options.numerator = signature->numerator;
        options.denominator = signature->denominator;
    }
    // Number has to run first: it writes options.start, which the comparison with 0 then reads.
    if (line.Has("start") && (!Number(line.Value("start"), options.start) || options.start < 0.0))
        return "--start wants a position of 0 or more quarter notes, not " + line.Value("start");
    if (line.Has("block"))
    {
        double block = 0.0;
        // The last test catches fractions: 512.5 is greater than its floor 512, while 512 is not.
        // The range keeps the cast to int below from overflowing.
        if (!Number(line.Value("block"), block) || block < 1.0 || block > 65536.0 || block > std::floor(block))
            return "--block wants a whole number of samples from 1 to 65536, not " + line.Value("block");
        options.blockSize = (int) block;
    }
    if (line.Has("channels"))
    {
        const auto list = juce::StringArray::fromTokens(line.Value("channels"), ",", "");
        for (const auto& item : list)
        {
            // containsOnly holds for an empty string, so the empty item in 1,,2 needs its own
            // test. Four digits at most keep getIntValue from overflowing.
            if (item.isEmpty() || !item.containsOnly("0123456789") || item.length() > 4 || item.getIntValue() < 1)
                return "--channels wants one or two channel numbers from 1, such as 1,2, not " + line.Value("channels");
            // Order and repeats are kept: 2,1 swaps the sides and 1,1 puts one channel on both.
            options.channels.push_back(item.getIntValue());
        }
        // An empty value gives no items at all, which the loop above cannot notice.
        if (options.channels.empty() || options.channels.size() > 2)
            return "--channels wants one or two channel numbers from 1, such as 1,2, not " + line.Value("channels");
    }
    if (line.Has("bits"))
    {
        options.bits = line.Value("bits");
        if (options.bits != "16" && options.bits != "24" && options.bits != "32f")
            return "--bits wants 16, 24 or 32f, not " + options.bits;
    }

    // An input /a/song.flac gives /a/song-lumivex.wav, beside the input and not in the current
    // directory; the demo has no such place and goes to the current directory.
    if (options.output == juce::File())
        options.output =
            options.input == juce::File()
                ? here.getChildFile("lumivex-demo.wav")
                : options.input.getSiblingFile(options.input.getFileNameWithoutExtension() + "-lumivex.wav");
    // Needs the output settled above: take.wav gives take.png in the same directory.
    if (options.picture == juce::File())
        options.picture = options.output.withFileExtension("png");
    // The user's own module first (make install), else the one the package installs.
    if (options.plugin == juce::File())
    {
        options.plugin =
            juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(".vst3/Vornell Lumivex.vst3");
        // With neither module present the user's path stays, and that is the one a failed load
        // names.
        const juce::File packaged("/usr/lib/vst3/Vornell Lumivex.vst3");
        if (!options.plugin.exists() && packaged.exists())
            options.plugin = packaged;
    }
    return std::nullopt;
}
