/*
 * Turns the Standalone program's command line into a StationOptions and words the messages for
 * mistakes in it. One table of options serves both the parser and the help text. Parse checks what
 * the arguments alone can show; CheckLoop needs the lengths of the file and of a bar, so it comes
 * after the file is open. From both, an empty result means success.
 */
#include "StationOptions.h"

#include "CommandLine.h"

namespace
{
CommandLine Options()
{
    return CommandLine({
        {"bpm", "", "N", "tempo in quarter notes per minute, 1 to 999 (default: the last one used, or 120)"},
        {"time-signature", "", "N/D",
         "time signature: N up to 64, D a power of two up to 64 (default: the last one used, or 4/4)"},
        {"loop", "", "A:B", "loop bars A to B (counted from 1) of FILE"},
        {"version", "", "", "the version"},
        {"help", "h", "", "this text"},
    });
}
} // namespace

juce::String StationOptions::Usage()
{
    return "Usage: lumivex [options] [FILE]\n"
           "Lumivex on its own: plays FILE (WAV, AIFF, FLAC, MP3, Ogg Vorbis or Opus) through the effect\n"
           "on a tempo grid of its own, or takes live input. Keys: space plays and pauses, Home and End\n"
           "go to the start and the end of the file, Left and Right move a bar, Page Up and Page Down\n"
           "move the loop by its length. Drag on the timeline to loop (on the block grid; hold Alt for\n"
           "any range); drop a file on the window to open it. Without FILE, the last file opened.\n"
           "Exit codes: 0 closed, 1 FILE cannot be read or there is no display, 2 the command line is wrong.\n\n" +
           Options().Describe();
}

// On a mistake `into` may already be partly filled, even with a loop whose ends are the wrong way
// round, so use it only when nothing is returned.
std::optional<juce::String> StationOptions::Parse(const juce::StringArray& args, const juce::File& here,
                                                  StationOptions& into)
{
    auto line = Options();
    if (auto problem = line.Parse(args))
        return problem;
    into.help = line.Has("help");
    into.version = line.Has("version");
    // Leaves before the checks below, so two files beside --help bring no message.
    if (into.help || into.version)
        return std::nullopt;
    if (line.Arguments().size() > 1)
        return "unexpected argument " + line.Arguments()[1] + " (one file at most)";
    if (line.Arguments().size() == 1)
        into.file = here.getChildFile(line.Arguments()[0]);
    if (auto problem = MusicalTime::ReadOptions(line, into.bpm, into.signature))
        return problem;
    if (line.Has("loop"))
    {
        const auto text = line.Value("loop");
        into.loopBars = CommandLine::TwoWholeNumbers(text, ':');
        // The empty case comes first because the comparison reads the pair. Equal ends pass: 5:5
        // loops one bar.
        if (!into.loopBars || into.loopBars->second < into.loopBars->first)
            return "--loop wants bars A:B from 1, with A not after B, such as 17:20, not " + text;
        if (into.file == juce::File())
            return "--loop needs a FILE to loop";
    }
    return std::nullopt;
}

std::optional<juce::String> StationOptions::CheckLoop(double fileSeconds, double barSeconds) const
{
    if (!loopBars)
        return std::nullopt;
    // The last bar may be cut by the file's end; a bar that starts at or after it is not in the file.
    const int bars = (int) std::ceil(fileSeconds / barSeconds - 1e-9);
    // With 2 s bars, a 9 s file has ceil(4.5) = 5 bars: 4:5 passes, 5:6 does not. The 1e-9 keeps a
    // rounding error in 8 / 2 from adding a fifth bar. Checking B is enough, as Parse refuses an A
    // after it.
    if (loopBars->second > bars)
        return "--loop " + juce::String(loopBars->first) + ":" + juce::String(loopBars->second) +
               " goes past the end of " + file.getFileName() + ", which has " + juce::String(bars) +
               (bars == 1 ? " bar" : " bars") + " at this tempo and time signature";
    return std::nullopt;
}
