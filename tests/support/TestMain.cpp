// Test main: JUCE's message manager and platform set-up exist for every test,
// and a failed JUCE assertion (the test builds keep them, logged) fails the
// test in which it happened.
#include "ToleratedAssertion.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstring>

namespace testsupport
{
std::atomic<const char*> ToleratedAssertion::tolerated{nullptr};

bool ToleratedAssertion::Covers(const char* message)
{
    const auto* file = tolerated.load();
    return file != nullptr && std::strstr(message, file) != nullptr;
}
} // namespace testsupport

namespace
{
class AssertionsFailTests : public juce::Logger
{
    void logMessage(const juce::String& message) override
    {
        std::fprintf(stderr, "%s\n", message.toRawUTF8());
        if (message.startsWith("JUCE Assertion failure") &&
            !testsupport::ToleratedAssertion::Covers(message.toRawUTF8()))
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
