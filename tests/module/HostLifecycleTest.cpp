// What a host does that the validator does not: activation cycles, suspend and
// resume, block sizes from 1 sample up, parameter changes carried by empty
// blocks, processing on another thread, state set between activations.
#include "PluginHost.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace
{
const juce::String bundle = juce::File(LUMIVEX_VST3_BUNDLE).getFullPathName();

} // namespace

TEST(HostLifecycle, ActivationSuspendBlockSizesAndThreads)
{
    juce::String error;
    auto plugin = lumivex::PluginHost::Load(bundle, 44100.0, 512, error);
    ASSERT_NE(plugin, nullptr) << error;
    lumivex::HostPlayHead playHead;
    plugin->setPlayHead(&playHead);
    juce::MidiBuffer midi;
    std::mt19937 random(3);

    for (int cycle = 0; cycle < 5; ++cycle)
    {
        // The host may change rate, block size and layout between activations.
        const double rate = cycle % 2 == 0 ? 44100.0 : 96000.0;
        const int channels = cycle == 3 ? 1 : 2;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(juce::AudioChannelSet::canonicalChannelSet(channels));
        layout.outputBuses.add(juce::AudioChannelSet::canonicalChannelSet(channels));
        ASSERT_TRUE(plugin->setBusesLayout(layout)) << cycle;
        plugin->setPlayConfigDetails(channels, channels, rate, 1024);
        plugin->prepareToPlay(rate, 1024);
        testsupport::ApplyMode(*plugin, testsupport::modes[(size_t) (cycle + 2) % 7]);

        // Processing runs on a thread of its own, as in a real host.
        std::thread audio(
            [&]
            {
                for (int i = 0; i < 300; ++i)
                {
                    const int n = i % 50 == 0 ? 0 : 1 + (int) (random() % 1024); // 1 to 1024 samples, some empty
                    auto block = testsupport::Sine(3000.0, rate, n, 0.5f, channels);
                    if (i == 100)
                        plugin->suspendProcessing(true);
                    if (i == 150)
                        plugin->suspendProcessing(false);
                    plugin->processBlock(block, midi);
                    playHead.Advance(n, rate);
                    ASSERT_TRUE(testsupport::AllFinite(block)) << cycle << ":" << i;
                    ASSERT_LE(block.getMagnitude(0, n), 9.9f);
                }
            });
        audio.join();
        plugin->releaseResources();

        // State set while inactive comes back on the next activation.
        juce::MemoryBlock state;
        plugin->getStateInformation(state);
        plugin->setStateInformation(state.getData(), (int) state.getSize());
    }
}

TEST(HostLifecycle, EmptyBlockFlushesParameterChanges)
{
    juce::String error;
    auto plugin = lumivex::PluginHost::Load(bundle, 48000.0, 256, error);
    ASSERT_NE(plugin, nullptr) << error;
    lumivex::HostPlayHead playHead;
    plugin->setPlayHead(&playHead);
    plugin->setPlayConfigDetails(2, 2, 48000.0, 256);
    plugin->prepareToPlay(48000.0, 256);

    // The host sends the change with a block of no samples (a flush) ...
    testsupport::SetParameter(*plugin, "noise", 1.0f);
    juce::AudioBuffer<float> empty(2, 0);
    juce::MidiBuffer midi;
    plugin->processBlock(empty, midi);

    // ... and the next audio is already processed with it: an impulse becomes a click pair.
    juce::AudioBuffer<float> impulse(2, 64);
    impulse.clear();
    impulse.setSample(0, 10, 1.0f);
    plugin->processBlock(impulse, midi);
    EXPECT_NEAR(impulse.getSample(0, 10), 0.5f, 1e-6f);
    EXPECT_NEAR(impulse.getSample(0, 11), -0.5f, 1e-6f);
}
