// libFuzzer target: whatever bytes a host hands to setStateInformation, the
// processor keeps working, saves a valid state and processes audio.
//
// The first byte chooses how the rest is used: odd, as a raw state block; even,
// as XML text wrapped in a well-formed block, so the fuzzer reaches the
// attribute handling quickly.
#include "FuzzerEntry.h"
#include "PluginHost.h"
#include "PluginProcessor.h"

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

juce::MemoryBlock Wrap(const uint8_t* data, size_t size)
{
    juce::MemoryBlock block;
    block.append("VC2!", 4); // the framework's magic number, little-endian
    const auto length = (juce::uint32) size + 1;
    block.append(&length, 4);
    block.append(data, size);
    block.append("", 1);
    return block;
}

// One live instance takes every state in turn, as a host restores into a
// running plug-in; a second one checks the round trip. A low sample rate keeps
// the engine's buffers small, so the fuzzer runs many inputs per second.
struct Instances
{
    Instances()
    {
        for (auto* p : {&processor, &copy})
        {
            p->setPlayHead(&playHead);
            p->setPlayConfigDetails(2, 2, 8000.0, 64);
            p->prepareToPlay(8000.0, 64);
        }
    }

    juce::ScopedJuceInitialiser_GUI juce;
    lumivex::HostPlayHead playHead;
    LumivexAudioProcessor processor, copy;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static auto* instances = new Instances(); // lives as long as the fuzzer
    if (size == 0)
        return 0;
    auto& processor = instances->processor;
    auto& copy = instances->copy;
    auto& playHead = instances->playHead;

    const auto block = (data[0] & 1) != 0 ? juce::MemoryBlock(data + 1, size - 1) : Wrap(data + 1, size - 1);
    processor.setStateInformation(block.getData(), (int) block.getSize());

    // Every parameter holds a normalised value, and a save gives a readable "settings" element.
    for (auto* parameter : processor.getParameters())
        Check(parameter->getValue() >= 0.0f && parameter->getValue() <= 1.0f);
    juce::MemoryBlock saved;
    processor.getStateInformation(saved);
    auto xml = juce::AudioProcessor::getXmlFromBinary(saved.getData(), (int) saved.getSize());
    Check(xml != nullptr && xml->hasTagName("settings"));

    // The saved state restores to the same values, rounded to four decimals.
    copy.setStateInformation(saved.getData(), (int) saved.getSize());
    for (int i = 0; i < processor.getParameters().size(); ++i)
        Check(std::abs(copy.getParameters()[i]->getValue() - processor.getParameters()[i]->getValue()) <= 0.00005f);

    // And audio still flows, limited, whatever the state switched on.
    juce::AudioBuffer<float> audio(2, 64);
    juce::MidiBuffer midi;
    for (int b = 0; b < 8; ++b)
    {
        for (int i = 0; i < 64; ++i)
            audio.setSample(0, i, std::sin(0.7f * (float) (b * 64 + i))), audio.setSample(1, i, 0.3f);
        processor.processBlock(audio, midi);
        playHead.Advance(64, 8000.0);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 64; ++i)
                Check(std::isfinite(audio.getSample(c, i)) && std::abs(audio.getSample(c, i)) <= 20.0f);
    }
    return 0;
}
