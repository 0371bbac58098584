#pragma once

#include "PluginProcessor.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <memory>

// A LumivexAudioProcessor prepared as a host prepares it, with a play head the test controls.
class EffectFixture : public ::testing::Test
{
protected:
    static constexpr double sampleRate = 48000.0;
    static constexpr int hostBlock = 480;

    void SetUp() override { Prepare(sampleRate); }

    void Prepare(double rate, int channels = 2)
    {
        playHead.Reset();
        processor = std::make_unique<LumivexAudioProcessor>();
        processor->setPlayConfigDetails(channels, channels, rate, hostBlock);
        processor->setPlayHead(&playHead);
        processor->prepareToPlay(rate, hostBlock);
    }

    void Set(const char* id, float value) { testsupport::SetParameter(*processor, id, value); }

    juce::AudioBuffer<float> Run(const juce::AudioBuffer<float>& input, int block = hostBlock)
    {
        return testsupport::Run(*processor, playHead, input, block, processor->getSampleRate());
    }

    /** Processes an empty block: the tempo update runs, no audio moves. */
    void Touch()
    {
        juce::AudioBuffer<float> empty(2, 0);
        juce::MidiBuffer midi;
        processor->processBlock(empty, midi);
    }

    /** Index of the first sample, from now, at which the engine starts a block. */
    int NextBlockStart() const
    {
        const int length = processor->captureA.getNumSamples();
        const int position = processor->blockPosition % length;
        return position == 0 ? 0 : length - position;
    }

    lumivex::HostPlayHead playHead;
    std::unique_ptr<LumivexAudioProcessor> processor;
};
