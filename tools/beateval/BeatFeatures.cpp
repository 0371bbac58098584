// lumivex-beat-features FILE...: for each file, one JSON line with the beat analysis and the numbers behind
// its decisions (tools/beateval/train.py fits the tracker's weights to them).
#include "BeatAnalysis.h"

#include <cstdio>

namespace
{
juce::String List(const std::vector<double>& values)
{
    // The comma goes before a number once the text holds something, so {0.5, 2} becomes
    // [0.500000,2.000000] and an empty vector becomes [], both valid JSON.
    juce::String text;
    for (const double v : values)
        text << (text.isEmpty() ? "" : ",") << juce::String(v, 6);
    return "[" + text + "]";
}
} // namespace

int main(int argc, char** argv)
{
    // Starts at 1 because argv[0] is the program's own name; with no files the loop does not run
    // and nothing is printed.
    for (int i = 1; i < argc; ++i)
    {
        // Declared inside the loop so that one file's numbers cannot leak into the next file's
        // line.
        BeatExplanation why;
        juce::String problem;
        const auto analysis =
            BeatAnalysis::Run(juce::File(juce::String(argv[i])), std::nullopt, nullptr, problem, &why);
        juce::String levels, phases, beats;
        for (const auto& level : why.levels)
            levels << (levels.isEmpty() ? "" : ",") << "{\"factor\":" << level.factor << ",\"tempo\":" << level.tempo
                   << ",\"features\":" << List(level.features) << "}";
        for (const auto& phase : why.phases)
            phases << (phases.isEmpty() ? "" : ",") << List(phase);
        for (const auto& beat : why.beats)
            beats << (beats.isEmpty() ? "" : ",") << List(beat);
        // This goes to stderr so that stdout carries nothing but the JSON lines. The outer
        // optional is tested before `found` inside it is read.
        std::fprintf(stderr, "%s: %s\n", argv[i],
                     analysis && analysis->found ? analysis->found->steadiness.c_str() : "no beat");
        // The raw pointers come from temporary strings, which live until the end of this whole
        // call; taken out into variables, they would dangle.
        std::printf("{\"file\": \"%s\", \"analysis\": %s, \"levels\": [%s], \"phases\": [%s], \"cues\": [%s], "
                    "\"beat_times\": %s, \"tracked\": %s, \"subdivision\": %f, \"path\": %s, \"sections\": %s}\n",
                    argv[i], analysis ? analysis->ToJson().toRawUTF8() : "null", levels.toRawUTF8(), phases.toRawUTF8(),
                    beats.toRawUTF8(), List(why.beatTimes).toRawUTF8(), List(why.tracked).toRawUTF8(), why.subdivision,
                    List(why.pathTempi).toRawUTF8(), List(why.sectionStarts).toRawUTF8());
    }
    return 0;
}
