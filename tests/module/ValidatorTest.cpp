// Steinberg's VST3 validator on the built module, plain and extensive.
#include "ChildProcessRun.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <map>

namespace
{
struct Outcome
{
    testsupport::ProcessOutcome run;
    int passed = -1, failed = -1;
    std::map<juce::String, juce::StringArray> failures; // test name -> its ERROR lines
    juce::String output;
};

Outcome Validate(const juce::StringArray& options)
{
    juce::StringArray command{LUMIVEX_VST3_VALIDATOR};
    command.addArray(options);
    command.add(juce::File(LUMIVEX_VST3_BUNDLE).getFullPathName());
    Outcome outcome;
    outcome.run = testsupport::RunProcess(command, 300000);
    outcome.output = outcome.run.output;

    juce::String current;
    juce::StringArray errors;
    for (const auto& line : juce::StringArray::fromLines(outcome.output))
    {
        if (line.startsWith("[") && line.endsWith("]") && !line.contains("Succeeded") && !line.contains("Failed"))
        {
            current = line;
            errors.clear();
        }
        else if (line.startsWith("ERROR"))
            errors.add(line);
        else if (line.contains("Failed]"))
            outcome.failures[current] = errors;
        else if (line.startsWith("Result:"))
        {
            const auto words = juce::StringArray::fromTokens(line, " ", "");
            outcome.passed = words[1].getIntValue();
            outcome.failed = words[4].getIntValue();
        }
    }
    return outcome;
}

void ExpectOnlyTheUnnamedProgram(const Outcome& outcome)
{
    // The validator exits with 0, or 255 when a test failed; a crash of the module
    // ends it by a signal, or shows as a missing result line.
    ASSERT_TRUE(outcome.run.ExitedWith(0) || outcome.run.ExitedWith(255)) << outcome.run.Describe();
    ASSERT_GT(outcome.passed, 0) << "no result line: the validator did not finish\n" << outcome.output;
    // The one finding we accept: the effect names its single program "" on purpose.
    for (const auto& [test, errors] : outcome.failures)
    {
        EXPECT_EQ(test, "[Scan Programs]") << errors.joinIntoString("\n");
        EXPECT_TRUE(errors.size() == 1 && errors[0].contains("has no name")) << errors.joinIntoString("\n");
    }
    EXPECT_EQ(outcome.failed, (int) outcome.failures.size());
}
} // namespace

class Validator : public ::testing::Test
{
protected:
    void SetUp() override
    {
#if LUMIVEX_SANITIZED
        GTEST_SKIP() << "the validator is not instrumented and cannot load a sanitized module; "
                        "the ordinary build runs it";
#endif
    }
};

TEST_F(Validator, Plain) { ExpectOnlyTheUnnamedProgram(Validate({})); }

TEST_F(Validator, Extensive) { ExpectOnlyTheUnnamedProgram(Validate({"-e"})); }
