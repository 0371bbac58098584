// libFuzzer target: whatever a project file holds as the module's component
// state, loading it never crashes the host. The bytes go where a DAW sends
// them: through JUCE's VST3 hosting to IComponent::setState of the built
// module (built with the same sanitizers and loaded into this process), whose
// wrapper splits off its private trailer before our own state is read. Then
// the instance saves its state and processes audio.
//
// Seeds: real component states and their known damage. To write them afresh
// (after a change of the state format), set LUMIVEX_WRITE_STREAM_SEEDS to a folder.
#include "FuzzerEntry.h"
#include "PluginHost.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
void Check(bool condition)
{
    if (!condition)
        std::abort();
}

struct Host
{
    Host()
    {
        juce::String error;
        plugin = lumivex::PluginHost::Load(juce::File(LUMIVEX_VST3_BUNDLE).getFullPathName(), 8000.0, 64, error);
        if (plugin == nullptr)
        {
            std::fprintf(stderr, "cannot load the module: %s\n", error.toRawUTF8());
            std::abort();
        }
        plugin->setPlayHead(&playHead);
        plugin->prepareToPlay(8000.0, 64);
        const auto folder = juce::SystemStats::getEnvironmentVariable("LUMIVEX_WRITE_STREAM_SEEDS", {});
        if (folder.isNotEmpty())
            WriteSeeds(juce::File(folder));
    }

    // A saved state with and without the wrapper's trailer, and the trailer damage that crashed hosts.
    void WriteSeeds(const juce::File& folder)
    {
        folder.createDirectory();
        for (const auto& [id, value] : {std::pair{"noise", 1.0f}, {"speedq", 1.0f}, {"xfade", 0.75f}})
            lumivex::SetParameter(*plugin, id, value);
        const auto stream = lumivex::PluginHost::GetComponentState(*plugin);
        const size_t trailer = 8 + 8 + 15 + 6; // zeros, length, magic, and a few bytes of private data at least
        folder.getChildFile("with-trailer.bin").replaceWithData(stream.getData(), stream.getSize());
        juce::MemoryBlock settingsOnly(stream.getData(), stream.getSize() - trailer);
        folder.getChildFile("settings-only.bin").replaceWithData(settingsOnly.getData(), settingsOnly.getSize());
        for (const juce::uint64 length : {(1ull << 32) + 1000, (juce::uint64) stream.getSize() + 1, 1ull << 63})
        {
            auto damaged = stream;
            const auto little = juce::ByteOrder::swapIfBigEndian(length);
            damaged.copyFrom(&little, (int) (stream.getSize() - 15 - 8), sizeof(little));
            folder.getChildFile("trailer-length-" + juce::String(length) + ".bin")
                .replaceWithData(damaged.getData(), damaged.getSize());
        }
    }

    juce::ScopedJuceInitialiser_GUI juce;
    lumivex::HostPlayHead playHead;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::AudioBuffer<float> block{2, 64};
    juce::MidiBuffer midi;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static auto* host = new Host(); // lives as long as the fuzzer
    auto& plugin = *host->plugin;
    lumivex::PluginHost::SetComponentState(plugin, data, size);

    // Whatever was loaded, the instance still saves a state of its own and plays.
    Check(lumivex::PluginHost::GetComponentState(plugin).getSize() > 0);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            host->block.setSample(c, i, (float) std::sin(0.1 * i));
    plugin.processBlock(host->block, host->midi);
    host->playHead.Advance(64, 8000.0);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            Check(std::isfinite(host->block.getSample(c, i)));
    return 0;
}
