// Every mode's output, bit for bit, against renderings stored before the
// engine was optimised or restructured. The references hold a hash per
// stretch of 4096 samples, so a mismatch is located without storing audio.
//
// To record a new reference (only after a deliberate change of the sound):
//   LUMIVEX_WRITE_REFERENCE=1 ./lumivex_tests --gtest_filter='ReferenceRendering*'
#include "EffectFixture.h"
#include "TempoChanges.h"

#include <cstring>
#include <functional>
#include <sstream>

namespace
{
using testsupport::Mode;
using testsupport::modes;
constexpr int chunk = 4096;
const juce::File referenceDirectory = juce::File(LUMIVEX_TEST_DATA);

juce::uint64 Fnv1a(const juce::AudioBuffer<float>& audio, int from, int to)
{
    juce::uint64 hash = 14695981039346656037ull;
    for (int i = from; i < to; ++i)
        for (int c = 0; c < audio.getNumChannels(); ++c)
        {
            juce::uint32 bits;
            const float x = audio.getSample(c, i);
            std::memcpy(&bits, &x, sizeof(bits));
            for (int b = 0; b < 4; ++b)
                hash = (hash ^ ((bits >> (8 * b)) & 0xffu)) * 1099511628211ull;
        }
    return hash;
}

void AppendHashes(std::ostringstream& text, const juce::String& label, const juce::AudioBuffer<float>& output)
{
    for (int from = 0; from < output.getNumSamples(); from += chunk)
        text << label << " " << from << " " << std::hex
             << Fnv1a(output, from, juce::jmin(from + chunk, output.getNumSamples())) << std::dec << "\n";
}

// A signal with something for every path: tone, sweep, hiss, clicks, a loud spike.
juce::AudioBuffer<float> TestSignal(int n)
{
    juce::AudioBuffer<float> audio(2, n);
    juce::Random random(99);
    for (int i = 0; i < n; ++i)
    {
        const double t = i / 48000.0;
        const double base = 0.3 * std::sin(2.0 * juce::MathConstants<double>::pi * 2500.0 * t) +
                            0.1 * std::sin(2.0 * juce::MathConstants<double>::pi * (7000.0 + 3000.0 * t) * t);
        audio.setSample(0, i, (float) base + 0.01f * random.nextFloat() + (i % 9000 == 17 ? 0.7f : 0.0f));
        audio.setSample(1, i, (float) -base + 0.01f * random.nextFloat() + (i == 30001 ? 12.0f : 0.0f));
    }
    return audio;
}

// Compares rendered hashes with a stored reference, or records it when asked to.
void CheckAgainstReference(const juce::String& fileName, const std::string& rendered)
{
    const auto file = referenceDirectory.getChildFile(fileName);
    if (juce::SystemStats::getEnvironmentVariable("LUMIVEX_WRITE_REFERENCE", {}) == "1")
    {
        ASSERT_TRUE(file.replaceWithText(rendered));
        GTEST_SKIP() << "reference written to " << file.getFullPathName();
    }

    ASSERT_TRUE(file.existsAsFile()) << file.getFullPathName();
    juce::StringArray expected, actual;
    expected.addLines(file.loadFileAsString());
    actual.addLines(rendered);
    expected.removeEmptyStrings();
    actual.removeEmptyStrings();
    ASSERT_EQ(actual.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(actual[i], expected[i]) << "label and first sample of the stretch that differs";
}
} // namespace

class ReferenceRendering : public EffectFixture
{
protected:
    using Events = std::function<void(const lumivex::BlockInfo&)>;

    juce::AudioBuffer<float> Render(const Mode& mode, float blockSize, int seconds, const std::vector<int>& pattern,
                                    const Events& events)
    {
        Prepare(sampleRate);
        // Rendered offline, as a render tool or a host's export does: the engine may then take
        // the time a longer block's memory needs at once.
        processor->setNonRealtime(true);
        testsupport::ApplyMode(*processor, mode);
        Set("bloksize", blockSize);
        lumivex::RenderHooks hooks;
        hooks.before = events;
        return lumivex::RenderInBlocks(*processor, playHead, TestSignal(seconds * 48000), pattern, sampleRate, hooks);
    }

    void Flip(const char* id) { Set(id, processor->getParameters()[IndexOf(id)]->getValue() >= 0.5f ? 0.0f : 1.0f); }

    int IndexOf(const char* id) const
    {
        const auto& parameters = processor->getParameters();
        for (int i = 0; i < parameters.size(); ++i)
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameters[i]))
                if (withId->getParameterID() == id)
                    return i;
        return -1;
    }

    int Length() const { return processor->captureA.getNumSamples(); }

    // Moves the engine's block position the way the tempo grid's re-alignment does.
    void MoveTo(int position) { processor->blockPosition = (position % Length() + Length()) % Length(); }
    int Position() const { return processor->blockPosition % juce::jmax(1, Length()); }

    struct Scenario
    {
        const char* name;
        float blockSize; // "Block Size" parameter value
        int seconds;
        std::vector<int> pattern;
        Events events; // set up by Scenarios(), may use the fixture
    };

    std::vector<Scenario> Scenarios()
    {
        const auto atBlock = [](std::vector<std::pair<int, std::function<void()>>> list)
        {
            return [list](const lumivex::BlockInfo& block)
            {
                for (const auto& [index, action] : list)
                    if (index == block.index)
                        action();
            };
        };
        // Captures just behind and just ahead of the block position, from both sides of each stream's
        // capture point, plus jumps within a block, at a block length set by the tempo.
        const auto positionMoves = [this, atBlock](double bpm)
        {
            return atBlock({
                {0, [this, bpm] { playHead.info.setBpm(bpm); }},
                {30, [this] { MoveTo(Length() - 255); }}, // stream A captures at this block's end...
                {31, [this] { MoveTo(Length() - 2); }},   // ...and again two samples later
                {60, [this] { MoveTo(Length() / 2 - 255); }},
                {61, [this] { MoveTo(Length() / 2 - 1); }}, // stream B captures twice
                {90, [this] { MoveTo(Length() - 256); }},
                {91, [this] { MoveTo(3); }}, // stream A's capture is jumped over
                {120, [this] { MoveTo(Position() - 5); }},
                {150, [this] { MoveTo(Position() - 40); }},
                {180, [this] { MoveTo(Position() + 700); }},
                {210, [this] { MoveTo(Position() - 2000); }},
                {240, [this] { MoveTo(Length() / 2 - 256); }},
                {241, [this] { MoveTo(Length() / 2 + 2); }}, // stream B's capture is jumped over
                {270, [this] { MoveTo(Length() - 1); }},
                {300, [this] { MoveTo(Length() / 2); }},
            });
        };
        bool flippedLate = false;
        return {
            {"blocks-1", 1.0f, 1, {1}, {}},
            {"blocks-64", 0.75f, 2, {64}, {}},
            {"blocks-4096", 1.0f, 2, {4096}, {}},
            {"blocks-irregular", 1.0f, 2, {1, 7, 63, 2000, 333, 4096, 17, 1024, 5}, {}},
            {"realign-every-block", 0.75f, 3, {2048}, {}},
            {"realign-drifting", 1.0f, 3, {2048}, atBlock({{0, [this] { playHead.info.setBpm(123.7); }}})},
            {"host-loop",
             1.0f,
             4,
             {512},
             [this](const lumivex::BlockInfo&)
             {
                 // A loop from quarter note 1 to 2.5, six "16th" blocks long: its ends lie on the block grid.
                 const double ppq = playHead.info.getPpqPosition().orFallback(0.0);
                 if (ppq >= 2.5)
                     playHead.info.setPpqPosition(ppq - 1.5);
             }},
            {"seek",
             0.75f,
             3,
             {512},
             atBlock({
                 {50, [this] { playHead.info.setPpqPosition(*playHead.info.getPpqPosition() + 1.37); }},
                 {120, [this] { playHead.info.setPpqPosition(*playHead.info.getPpqPosition() - 0.61); }},
                 {160, [this] { playHead.info.setPpqPosition(0.123); }},
             })},
            {"switches",
             0.75f,
             3,
             {300},
             [this, flippedLate](const lumivex::BlockInfo& block) mutable
             {
                 for (int at : {37, 81, 82, 130})
                     if (block.index == at)
                         Flip("speedq");
                 for (int at : {55, 100, 131})
                     if (block.index == at)
                         Flip("speedblend");
                 // Once, just before a capture of stream A.
                 if (block.index >= 170 && !flippedLate && Length() > 0 && Length() - Position() < 300)
                 {
                     Flip("speedq");
                     flippedLate = true;
                 }
             }},
            {"resize",
             0.75f,
             3,
             {480},
             atBlock({
                 {40, [this] { playHead.info.setBpm(97.0); }},
                 {90, [this] { playHead.info.setBpm(97.02); }},
                 {150, [this] { Set("bloksize", 0.0f); }},
                 {200, [this] { Set("bloksize", 1.0f); }},
             })},
            {"moves-even", 1.0f, 2, {256}, positionMoves(120.0)},
            {"moves-odd", 1.0f, 2, {256}, positionMoves(119.78)},
        };
    }
};

TEST_F(ReferenceRendering, EveryModeIsBitIdenticalToTheReference)
{
    // Two seconds in odd host blocks, with a tempo drift, a tempo change, a
    // position jump and a block size change along the way.
    const auto events = [this](const lumivex::BlockInfo& block)
    {
        if (block.index == 60)
            playHead.info.setBpm(120.01);
        if (block.index == 120)
            playHead.info.setBpm(125.0);
        if (block.index == 180)
            playHead.info.setPpqPosition(playHead.info.getPpqPosition().orFallback(0.0) + 1.3);
        if (block.index == 220)
            Set("bloksize", 0.75f);
    };
    std::ostringstream rendered;
    for (const auto& mode : modes)
        AppendHashes(rendered, mode.name, Render(mode, 1.0f, 2, {333}, events));
    CheckAgainstReference("reference-hashes.txt", rendered.str());
}

TEST_F(ReferenceRendering, EveryPathIsBitIdenticalToTheReference)
{
    // Host block sizes, re-alignment at every block, a host loop, seeks,
    // switches between captures, resizes, and moves of the block position
    // around both streams' captures.
    std::ostringstream rendered;
    const size_t count = Scenarios().size();
    for (size_t s = 0; s < count; ++s)
        for (const auto& mode : modes)
        {
            // Fresh events for every rendering: some keep state of their own.
            auto scenario = Scenarios()[s];
            AppendHashes(rendered, juce::String(scenario.name) + " " + mode.name,
                         Render(mode, scenario.blockSize, scenario.seconds, scenario.pattern, scenario.events));
        }
    CheckAgainstReference("reference-paths.txt", rendered.str());
}

TEST_F(ReferenceRendering, TempoChangesAreBitIdenticalToTheReference)
{
    // Songs that change tempo, each in small and large host blocks.
    std::ostringstream rendered;
    for (const auto& change : testsupport::TempoChanges())
        for (int callback : {64, 512})
            for (const auto& mode : modes)
                AppendHashes(rendered, juce::String(change.name) + "/" + juce::String(callback) + " " + mode.name,
                             Render(mode, change.blockSize, change.seconds, {callback},
                                    [&](const lumivex::BlockInfo& block) { change.beforeBlock(playHead, block); }));
    CheckAgainstReference("reference-tempo.txt", rendered.str());
}
