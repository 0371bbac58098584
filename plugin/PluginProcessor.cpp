#include "PluginProcessor.h"

#include "PluginEditor.h"
#include "PluginProcessorHalfSpeed.h"

#include "dsp/NoiseEmphasis.h"
#include "dsp/TempoGrid.h"

using juce::AudioChannelSet;
using juce::AudioParameterBool;
using juce::AudioParameterFloatVornell;

LumivexAudioProcessor::LumivexAudioProcessor()
    : AudioProcessorVornell(BusesProperties()
                                .withInput("Input", AudioChannelSet::stereo(), true)
                                .withOutput("Output", AudioChannelSet::stereo(), true))
{
    blockSizeNames = {"bar", "half", "4th", "8th", "16th"};

    const auto makeToggle = [this](const char* id, const char* name)
    {
        auto* toggle = new AudioParameterBool(juce::ParameterID(id, 0), name, false);
        addParameter(toggle);
        return toggle;
    };
    noiseParameter = makeToggle("noise", "Noise & Clicks");
    halfSpeedParameter = makeToggle("speedh", "Half Speed");
    quarterSpeedParameter = makeToggle("speedq", "Quarter Speed");
    blendParameter = makeToggle("speedblend", "Blend");

    blockSizeParameter = new AudioParameterFloatVornell("bloksize", "Block Size", 0.0f, 1.0f, 3, blockSizeNames,
                                                        (int) blockSizeNames.size());
    addParameter(blockSizeParameter);
    fadeOffsetParameter = new AudioParameterFloatVornell("xfade", "Fade Offset", 0.00010001f, 0.20001f, 0.31f,
                                                         AudioParameterFloatVornell::Duration, "s");
    addParameter(fadeOffsetParameter);

    toggleParameters = {noiseParameter, halfSpeedParameter, quarterSpeedParameter, blendParameter};
    // Listening from the start: registering allocates and locks, and no order of
    // host calls may leave that to the first audio callback.
    RegisterListeners();

    upsampler2xA = std::make_unique<HalfBandUpsampler>(1);
    upsampler2xB = std::make_unique<HalfBandUpsampler>(1);
    upsampler4xA = std::make_unique<HalfBandUpsampler>(2);
    upsampler4xB = std::make_unique<HalfBandUpsampler>(2);
    stretcherA.SetUpsamplers(*upsampler2xA, *upsampler4xA);
    stretcherB.SetUpsamplers(*upsampler2xB, *upsampler4xB);
    RestartStreams();
}

LumivexAudioProcessor::~LumivexAudioProcessor()
{
    // Stopped here, whichever thread the host releases the plug-in on; the rest goes with the members.
    if (memoryTimer != nullptr)
        memoryTimer->stopTimer();
}

const juce::String LumivexAudioProcessor::getName() const { return "Vornell Lumivex"; }

void LumivexAudioProcessor::prepareToPlay(double, int)
{
    resyncRequested.store(true);
    lastPpqPosition = -10000.0;

    // Reserve for the longest block ("bar") at the tempo the last block call saw,
    // or 120 before any (the play head is the host's to give inside the block
    // call), so that switching "Block Size" while playing never waits for memory.
    ReserveForTempo(lastBlockTempo);
    // Slower tempi get their memory from the message thread while playing.
    if (memoryTimer == nullptr && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        memoryTimer = std::make_unique<MemoryTimer>(memorySupply);
    if (memoryTimer != nullptr)
        memoryTimer->startTimer(20);

    // Outside the audio thread: a block longer than the reservation may take its memory at once.
    preparing = true;
    UpdateRhythmInformation();
    preparing = false;
}

void LumivexAudioProcessor::releaseResources() {}

double LumivexAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool LumivexAudioProcessor::acceptsMidi() const { return false; }
bool LumivexAudioProcessor::producesMidi() const { return false; }
bool LumivexAudioProcessor::isMidiEffect() const { return false; }
bool LumivexAudioProcessor::hasEditor() const { return true; }

juce::AudioProcessorEditor* LumivexAudioProcessor::createEditor() { return new LumivexAudioProcessorEditor(*this); }

// The effect shows the host a single unnamed program and ignores program changes.
int LumivexAudioProcessor::getNumPrograms() { return 1; }
int LumivexAudioProcessor::getCurrentProgram() { return 0; }
void LumivexAudioProcessor::setCurrentProgram(int) {}
const juce::String LumivexAudioProcessor::getProgramName(int) { return {}; }
void LumivexAudioProcessor::changeProgramName(int, const juce::String&) {}

bool LumivexAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto output = layouts.outputBuses.isEmpty() ? AudioChannelSet::disabled() : layouts.getMainOutputChannelSet();
    if (output != AudioChannelSet::mono() && output != AudioChannelSet::stereo())
        return false;
    const auto input = layouts.inputBuses.isEmpty() ? AudioChannelSet::disabled() : layouts.getMainInputChannelSet();
    return input == output;
}

void LumivexAudioProcessor::PreCalculate() {}

void LumivexAudioProcessor::ProcessPerBuffer(juce::AudioBuffer<float>&, int)
{
    // The tempo update, with the play head's tempo remembered for prepareToPlay,
    // which may not ask the play head itself.
    if (const auto position = PlayHeadPosition())
    {
        lastBlockTempo = TempoGrid::UsableTempo(position->getBpm().orFallback(TempoGrid::fallbackTempo));
        UpdateRhythmInformation(*position);
    }
}

juce::AudioProcessorVornell::StereoSample LumivexAudioProcessor::ProcessPerSample(StereoSample sample)
{
    if (IsOn(noiseParameter))
        sample = ProcessNoise(sample);
    if (IsSlowed())
        sample = ProcessHalfSpeed(sample);
    return sample;
}

juce::AudioProcessorVornell::StereoSample LumivexAudioProcessor::ProcessNoise(StereoSample input)
{
    const StereoSample previous = previousInput;
    previousInput = input;
    NoiseEmphasis::EmphasisePair(input.left, previous.left, input.right, previous.right);
    return input;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new LumivexAudioProcessor(); }
