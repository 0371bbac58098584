/*
 * Turns the program's arguments into a StationOptions, or into a message for the user at the first
 * mistake. One table of options serves both the reading and the help text, so a new option is
 * added there and then picked up in Parse. Parse checks the options by themselves and against each
 * other. The loop's end can only be judged with the file's length and its grid, so CheckLoop does
 * that later, on options that Parse accepted.
 */
#include "StationOptions.h"

#include "AudioFileOpening.h"

#include "CommandLine.h"
#include "StationActions.h"

namespace
{
CommandLine Options()
{
    // An entry holds the long name, the short one, the name of the value (empty for a plain
    // switch) and the help text.
    return CommandLine({
        {"bpm", "", "N",
         "tempo in quarter notes per minute, " + MusicalTime::TempoRange() +
             " (default: the one you gave this file before, its tag's, or the one found in it)"},
        {"downbeat", "", "SECONDS", "where bar 1 starts, in seconds from the start of FILE (default: as for --bpm)"},
        {"time-signature", "", "N/D",
         "time signature: " + MusicalTime::TimeSignatureLimits() +
             " (default: the one found in FILE, the one you gave this file before, or the last one used); with "
             "--analyse it names the bars"},
        {"loop", "", "A:B", "loop bars A to B (counted from 1) of FILE"},
        {"analyse", "", "FILE",
         "print FILE's beat as one JSON object and end: \"tempo\" (quarter notes per minute, the mean of a "
         "moving one), \"first_downbeat\" (seconds), \"source\" (\"tag\" or \"detected\"), \"steady\" "
         "(true, false, or null without a beat), \"beats\" (every counted beat, in seconds: dotted quarters "
         "in 6/8), \"time_signature\" (\"6/8\"), \"downbeats\" (every bar line, in seconds), "
         "\"confidence\" (0 to 1), and for a moving tempo \"tempo_map\" (a list of {\"seconds\", "
         "\"tempo\"}); tempo, first_downbeat, time_signature and confidence are null where no beat is found"},
        {"allow-truncated", "", "",
         "with --analyse: analyse what a file cut short or damaged holds (its JSON then says \"truncated\": true)"},
        {"version", "", "", "the version"},
        {"help", "h", "", "this text"},
    });
}

/** `text` broken into lines of at most `width` characters, at spaces. */
juce::String Wrapped(const juce::String& text, int width)
{
    // Fills each line greedily. With a width of 7, "one two three" becomes "one two" (3 + 1 + 3 =
    // 7 still fits) and "three". A word longer than the width is not split but gets a line of its
    // own.
    juce::StringArray lines;
    juce::String line;
    for (const auto& word : juce::StringArray::fromTokens(text, " ", ""))
    {
        if (line.isNotEmpty() && line.length() + 1 + word.length() > width)
        {
            lines.add(line);
            line.clear();
        }
        line += (line.isEmpty() ? "" : " ") + word;
    }
    lines.add(line);
    return lines.joinIntoString("\n");
}
} // namespace

juce::String StationOptions::Usage()
{
    return juce::String("Usage: lumivex [options] [FILE]\n"
                        "       lumivex --analyse FILE\n"
                        "Lumivex on its own: plays FILE (") +
           AudioFileOpening::formats +
           ") through the effect\n"
           "on the file's own beat, or takes live input. The beat is found when the file opens: the tempo\n"
           "of its tag (ID3 TBPM, a BPM comment, a WAV acid chunk) or of its audio, the metre, and bar 1\n"
           "where a musician counts it; correct it with the Grid button or the keys below, and it is kept for\n"
           "that file. Drag on the timeline to loop (on the block grid; hold Alt for any range); drop a file\n"
           "on the window to open it.\n" +
           Wrapped("Keys: " + StationActions::KeyHelp() + ".", 100) +
           "\nWithout FILE, the last file opened.\n"
           "Exit codes: 0 closed (or analysed), 1 FILE cannot be read or there is no display, 2 the command\n"
           "line is wrong.\n\n" +
           Options().Describe();
}

std::optional<juce::String> StationOptions::Parse(const juce::StringArray& args, const juce::File& here,
                                                  StationOptions& into)
{
    // Fields are filled as the checks go on, and one whose option is absent is left as it was. So
    // `into` should arrive freshly constructed, and after a message it may be half filled.
    auto line = Options();
    if (auto problem = line.Parse(args))
        return problem;
    // Asked for help or the version, the caller gets success before the checks below, so a wrong
    // loop or a second file does not hide the answer.
    into.help = line.Has("help");
    into.version = line.Has("version");
    if (into.help || into.version)
        return std::nullopt;
    auto arguments = line.Arguments();
    if (line.Has("analyse"))
    {
        // `lumivex --analyse -- -dash.wav`: the value comes after the end of the options.
        auto value = line.Value("analyse");
        if (value.isEmpty() && arguments.size() == 1)
        {
            value = arguments[0];
            // The argument has become the value; left in the list, it would trip the next check
            // and be taken for the file to play as well.
            arguments.clear();
        }
        if (!arguments.isEmpty() || value.isEmpty())
            return "--analyse takes its file as its value: lumivex --analyse FILE";
        into.analyse = here.getChildFile(value);
    }
    into.allowTruncated = line.Has("allow-truncated");
    // An empty File stands for "not given", here and in the checks of `file` below.
    if (into.allowTruncated && into.analyse == juce::File())
        return "--allow-truncated goes with --analyse (the window plays what a file cut short holds anyway)";
    if (arguments.size() > 1)
        return "unexpected argument " + arguments[1] + " (one file at most)";
    // An absolute path is taken as it is; `here` matters for relative ones only.
    if (arguments.size() == 1)
        into.file = here.getChildFile(arguments[0]);
    if (auto problem = MusicalTime::ReadOptions(line, into.bpm, into.signature))
        return problem;
    if (line.Has("downbeat"))
    {
        into.downbeat = CommandLine::Number(line.Value("downbeat"));
        if (!into.downbeat || *into.downbeat < 0.0)
            return "--downbeat wants seconds from the start of the file, 0 or more, not " + line.Value("downbeat");
        // This also refuses --downbeat together with --analyse, since the analysed file is held in
        // `analyse` and `file` stays empty. The same goes for --loop.
        if (into.file == juce::File())
            return "--downbeat needs a FILE";
    }
    if (line.Has("loop"))
    {
        const auto text = line.Value("loop");
        into.loopBars = CommandLine::TwoWholeNumbers(text, ':');
        // Equal numbers pass: 17:17 loops the single bar 17.
        if (!into.loopBars || into.loopBars->second < into.loopBars->first)
            return "--loop wants bars A:B from 1, with A not after B, such as 17:20, not " + text;
        if (into.file == juce::File())
            return "--loop needs a FILE to loop";
    }
    return std::nullopt;
}

// Counts the bars that start before the file's end. Say bars last 2 seconds from 0: at 60 seconds
// the clock is in bar 31, which starts right at the end and is taken off, leaving 30; a file of 61
// seconds has 31, the last one cut. The 1e-9 keeps a rounding error in the bar's start from adding
// a bar that has no sound.
std::optional<juce::String> StationOptions::CheckLoop(double fileSeconds, const PlayClock& clock) const
{
    if (!loopBars)
        return std::nullopt;
    // The last bar may be cut by the file's end; a bar that starts at or after it is not in the file.
    const auto bars =
        clock.BarAt(fileSeconds) - (clock.BarStart(clock.BarAt(fileSeconds)) >= fileSeconds - 1e-9 ? 1 : 0);
    // Testing the last bar is enough, as Parse has refused a loop whose first bar comes after it.
    if (loopBars->second > bars)
        return "--loop " + juce::String(loopBars->first) + ":" + juce::String(loopBars->second) +
               " goes past the end of " + file.getFileName() + ", which has " + juce::String(bars) +
               (bars == 1 ? " bar" : " bars") + " on its grid";
    return std::nullopt;
}
