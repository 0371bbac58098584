// Each program carries only its own code: the plug-in modules hold the effect
// and its editor, not the Standalone program's player or the tools' command
// line. Read from the built binaries' symbol tables.
#include "ChildProcessRun.h"

#include <gtest/gtest.h>

namespace
{
// What the symbol table defines, demangled.
juce::String Symbols(const juce::String& binary)
{
    const auto outcome = testsupport::RunProcess({"nm", "-C", "--defined-only", binary}, 60000);
    EXPECT_TRUE(outcome.ExitedWith(0)) << outcome.Describe().substring(0, 2000);
    return outcome.output;
}

// Classes of the programs around the plug-in, as nm shows them at global scope (after the symbol's
// type letter and a space; Steinberg's own FileStream lives in its namespace).
const char* const programCode[] = {
    " FilePlayer::", " PlayerSource::", " FileStream::",  " ListeningStation::", " StationComponent::",
    " Timeline::",   " CommandLine::",  " MusicalTime::", " AudioFileCheck::",   " soxr_"};
} // namespace

TEST(ModuleContents, PluginModulesCarryNoProgramCode)
{
    for (const juce::String module : {LUMIVEX_VST3_BINARY, LUMIVEX_LV2_BINARY})
    {
        const auto symbols = Symbols(module);
        // The symbols are there to be read: the effect is.
        EXPECT_TRUE(symbols.contains("LumivexAudioProcessor::ProcessPerBuffer")) << module;
        for (const auto* name : programCode)
            EXPECT_FALSE(symbols.contains(name)) << module << " carries " << name;
    }
    // The same check finds them where they belong.
    const auto standalone = Symbols(LUMIVEX_STANDALONE);
    for (const auto* name : {" FilePlayer::", " ListeningStation::", " CommandLine::", " MusicalTime::"})
        EXPECT_TRUE(standalone.contains(name)) << "the Standalone program lacks " << name;
}
