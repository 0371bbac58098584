#pragma once

#include <atomic>

namespace testsupport
{
/** While one exists, a failed JUCE assertion from the named source file is logged but does not fail the
    test: for assertions of JUCE's that a test provokes on purpose and that a release build never has. */
class ToleratedAssertion
{
public:
    explicit ToleratedAssertion(const char* sourceFile) { tolerated.store(sourceFile); }
    ~ToleratedAssertion() { tolerated.store(nullptr); }
    ToleratedAssertion(const ToleratedAssertion&) = delete;
    ToleratedAssertion& operator=(const ToleratedAssertion&) = delete;

    static bool Covers(const char* message);

private:
    static std::atomic<const char*> tolerated;
};
} // namespace testsupport
