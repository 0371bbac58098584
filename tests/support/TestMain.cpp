// Test main: JUCE's message manager and platform set-up exist for every test,
// and a failed JUCE assertion (the test builds keep them, logged) fails the
// test in which it happened.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdio>

namespace
{
class AssertionsFailTests : public juce::Logger
{
    void logMessage(const juce::String& message) override
    {
        std::fprintf(stderr, "%s\n", message.toRawUTF8());
        if (message.startsWith("JUCE Assertion failure"))
            ADD_FAILURE() << message;
    }
};
} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    AssertionsFailTests logger;
    juce::Logger::setCurrentLogger(&logger);
    const int result = RUN_ALL_TESTS();
    juce::Logger::setCurrentLogger(nullptr);
    return result;
}
