// Every thread a host uses, at once: audio processing, host automation from
// another thread, state save and restore from a third, and the editor
// refreshing and painting on the message thread. Run under ThreadSanitizer by
// `make sanitize`; in the ordinary build it checks that nothing breaks.
#include "HostParameters.h"
#include "PluginEditor.h"
#include "RenderLoop.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

TEST(ThreadStress, AudioAutomationStateAndEditorTogether)
{
    // Each thread does at least its share; the audio thread keeps going until all have.
    constexpr long blocks = 3000, automations = 5000, restores = 100, refreshes = 100;
    constexpr int hostBlock = 128;
    LumivexAudioProcessor processor;
    lumivex::HostPlayHead playHead;
    processor.setPlayHead(&playHead);
    processor.setPlayConfigDetails(2, 2, 48000.0, hostBlock);
    processor.prepareToPlay(48000.0, hostBlock);
    auto editor = std::make_unique<LumivexAudioProcessorEditor>(processor);

    std::atomic<bool> audioDone{false};
    std::atomic<long> processed{0}, automated{0}, restored{0}, refreshed{0};
    std::atomic<bool> badOutput{false};

    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> block(2, hostBlock);
            juce::MidiBuffer midi;
            const auto tone = testsupport::Sine(4000.0, 48000.0, hostBlock, 0.5f);
            while (processed < blocks || automated < automations || restored < restores || refreshed < refreshes)
            {
                block.makeCopyOf(tone, true);
                processor.processBlock(block, midi);
                playHead.Advance(hostBlock, 48000.0);
                if (block.getMagnitude(0, hostBlock) > 9.9f)
                    badOutput = true;
                ++processed;
            }
            audioDone = true;
        });

    std::thread automation(
        [&]
        {
            std::mt19937 random(1);
            std::uniform_real_distribution<float> value(0.0f, 1.0f);
            const auto& parameters = processor.getParameters();
            for (long i = 0; i < automations; ++i)
            {
                parameters[(int) (random() % (unsigned) parameters.size())]->setValueNotifyingHost(value(random));
                ++automated;
                std::this_thread::yield();
            }
        });

    std::thread state(
        [&]
        {
            juce::MemoryBlock saved;
            for (long i = 0; i < restores; ++i)
            {
                processor.getStateInformation(saved);
                processor.setStateInformation(saved.getData(), (int) saved.getSize());
                ++restored;
            }
        });

    // This thread is the message thread: the editor refreshes and paints as its timer would.
    juce::Image canvas(juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    while (!audioDone)
    {
        editor->timerCallback();
        juce::Graphics g(canvas);
        editor->paintEntireComponent(g, true);
        editor->buttonClicked(editor->buttons[1]);
        ++refreshed;
    }

    audio.join();
    automation.join();
    state.join();
    editor.reset();

    EXPECT_GE(processed.load(), blocks);
    EXPECT_EQ(automated.load(), automations);
    EXPECT_EQ(restored.load(), restores);
    EXPECT_GE(refreshed.load(), refreshes);
    EXPECT_FALSE(badOutput.load());
}

TEST(ThreadStress, TempoRampGrowsTheMemoryOffTheAudioThread)
{
    // A ritardando on "bar" from 120 to 40 quarter notes per minute: the audio thread asks for memory as
    // the blocks lengthen and takes it at its restarts, while this thread, the message thread, makes it
    // and frees what was replaced, as its timer would.
    constexpr int hostBlock = 64;
    constexpr long blocks = 6000;
    LumivexAudioProcessor processor;
    lumivex::HostPlayHead playHead;
    processor.setPlayHead(&playHead);
    processor.setPlayConfigDetails(2, 2, 48000.0, hostBlock);
    processor.prepareToPlay(48000.0, hostBlock);
    lumivex::ApplyMode(processor, lumivex::modes[6]);
    lumivex::SetParameter(processor, "bloksize", 0.0f);
    const int reserved = processor.GetEngineCapacity();

    std::atomic<bool> audioDone{false}, badOutput{false};
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> block(2, hostBlock);
            juce::MidiBuffer midi;
            const auto tone = testsupport::Sine(4000.0, 48000.0, hostBlock, 0.5f);
            for (long i = 0; i < blocks; ++i)
            {
                playHead.info.setBpm(120.0 - 80.0 * (double) i / blocks);
                block.makeCopyOf(tone, true);
                processor.processBlock(block, midi);
                playHead.Advance(hostBlock, 48000.0);
                if (!(block.getMagnitude(0, hostBlock) <= 9.9f))
                    badOutput = true;
                // Many times faster than real time, yet slow enough for the message thread to keep up.
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
            audioDone = true;
        });
    while (!audioDone)
    {
        processor.ServeEngineMemory();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    audio.join();
    EXPECT_FALSE(badOutput.load());
    EXPECT_GT(processor.GetEngineCapacity(), reserved); // grown while the audio thread ran

    // However far the memory lagged behind the ramp, the bar at 40 (three times the one at 120) plays after
    // at most two more turns of the message thread: a piece made for an earlier, smaller request is given
    // back unused first.
    playHead.info.setBpm(40.0);
    juce::AudioBuffer<float> block(2, hostBlock);
    juce::MidiBuffer midi;
    for (int turn = 0; turn < 2 && processor.captureA.getNumSamples() != 288000; ++turn)
    {
        processor.ServeEngineMemory();
        block.clear();
        processor.processBlock(block, midi);
    }
    EXPECT_EQ(processor.captureA.getNumSamples(), 288000);
}
