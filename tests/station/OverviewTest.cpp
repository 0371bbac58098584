// The timeline's waveform: the channels the player plays and no others, read to what the file holds, in
// memory set by its bound and not by the length a header claims.
#include "Overview.h"
#include "Signals.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

namespace
{
void WaitUntilRead(const Overview& overview)
{
    for (int waited = 0; waited < 10000 && !overview.IsFullyRead(); waited += 10)
        juce::Thread::sleep(10);
}
} // namespace

TEST(Overview, ShowsThePlayedChannelsToWhatTheFileHoldsWhateverItsHeaderClaims)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto folder = juce::File::createTempFile("lumivex-overview");
    ASSERT_TRUE(folder.createDirectory());
    // Six channels at levels of their own: 0.2, 0.4, then 0.9 in those that are not heard.
    constexpr double rate = 44100.0;
    constexpr int frames = 3 * 44100;
    juce::AudioBuffer<float> audio(6, frames);
    for (int c = 0; c < 6; ++c)
        for (int i = 0; i < frames; ++i)
            audio.setSample(c, i, (c == 0 ? 0.2f : c == 1 ? 0.4f : 0.9f) * (i % 2 == 0 ? 1.0f : -1.0f));
    const auto file = testsupport::WriteWav(folder.getChildFile("six.wav"), audio, rate, 24);

    struct Case
    {
        const char* what;
        juce::int64 length; // what the overview is told the file holds
        juce::int64 stretch;
    };
    const Case cases[] = {
        {"the length the file holds", frames, Overview::finestStretch},
        // A header's claim of 2^36 frames sizes nothing: the points stay within their bound, the stretch
        // grows, and reading ends where the samples do.
        {"a length of 2^36 claimed", (juce::int64) 1 << 36, ((juce::int64) 1 << 36) / Overview::maxPoints},
    };
    int changes = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Overview overview([&changes] { ++changes; });
        juce::String problem;
        overview.Read(SndfileReader::Open(file, problem), c.length);
        WaitUntilRead(overview);
        ASSERT_TRUE(overview.IsFullyRead());
        EXPECT_EQ(overview.Channels(), 2);
        EXPECT_EQ(overview.Stretch(), c.stretch);
        float low = 0.0f, high = 0.0f;
        ASSERT_TRUE(overview.Range(0, 0, frames, low, high));
        EXPECT_NEAR(low, -0.2f, 1e-5);
        EXPECT_NEAR(high, 0.2f, 1e-5);
        ASSERT_TRUE(overview.Range(1, 0, frames, low, high));
        EXPECT_NEAR(high, 0.4f, 1e-5);
        EXPECT_FALSE(overview.Range(2, 0, frames, low, high)) << "a channel that is not heard is not shown";
        // Nothing past the file's last sample.
        EXPECT_FALSE(overview.Range(0, frames + 2 * c.stretch, frames + 3 * c.stretch, low, high));
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_GT(changes, 0) << "the timeline is told as the points fill in";
    folder.deleteRecursively();
}
