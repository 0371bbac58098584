// The tempo grid of LumivexAudioProcessor: block length from the host's tempo
// and "Block Size", capture buffers sized to it, and the block position kept
// in line with the host's musical position.
#include "PluginProcessor.h"

#include "dsp/TempoGrid.h"

#include <cmath>
#include <cstdlib>

juce::Optional<juce::AudioPlayHead::PositionInfo> LumivexAudioProcessor::PlayHeadPosition() const
{
    auto* head = getPlayHead();
    return head != nullptr ? head->getPosition() : juce::Optional<juce::AudioPlayHead::PositionInfo>{};
}

TempoGrid::BlockGrid LumivexAudioProcessor::GetBlockGrid() const
{
    return {TempoGrid::QuarterNotesPerBlock(blockSizeParameter->GetMode()),
            TempoGrid::FadeOffsetSeconds(fadeOffsetParameter->get())};
}

void LumivexAudioProcessor::UpdateRhythmInformation()
{
    if (const auto position = PlayHeadPosition())
        UpdateRhythmInformation(*position);
}

void LumivexAudioProcessor::UpdateRhythmInformation(const juce::AudioPlayHead::PositionInfo& position)
{
    // The time signature is not needed: every "Block Size" is a fixed number of
    // quarter notes, whatever the metre.
    double ppq = position.getPpqPosition().orFallback(0.0);
    if (!std::isfinite(ppq))
        ppq = 0.0;
    const double bpm = TempoGrid::UsableTempo(position.getBpm().orFallback(TempoGrid::fallbackTempo));

    const auto [quarterNotes, fadeOffset] = GetBlockGrid();
    const double phase = TempoGrid::BlockPhase(ppq, quarterNotes, fadeOffset, bpm);

    double rate = getSampleRate();
    if (rate > TempoGrid::minimumSampleRate && rate < TempoGrid::maximumSampleRate)
        lastValidSampleRate = rate;
    else
        rate = lastValidSampleRate;

    const bool moving = position.getIsPlaying() || position.getIsRecording();
    const int length = TempoGrid::BlockLength(oversamplingFactor, rate, quarterNotes, bpm);
    blockLength = length;

    if (length > 0 && TempoGrid::LinesUpAnew(appliedBlockLength, length) && MakeRoomFor(length))
    {
        // A restart: constant work here. The buffers are resized within their capacity without being
        // cleared; they read as zero from here on, and are zeroed chunk by chunk as the engine reaches them.
        appliedBlockLength = length;
        captureA.setSize(2, length, false, false, true);
        captureB.setSize(2, length, false, false, true);
        RestartStreams();
        resyncRequested.store(false);
        blockPosition = (juce::int32)(phase * length);
    }
    else
    {
        // While the host stands still the engine keeps cycling, so the grid is
        // re-aligned when it starts to play, as well as after a jump.
        const bool jumped = moving && std::abs(lastPpqPosition - ppq) > TempoGrid::jumpThreshold;
        const bool started = moving && !wasMoving;
        if (resyncRequested.exchange(false) || jumped || started)
            blockPosition = (juce::int32)(phase * length);
    }

    // After any growth above: memory grown at once (offline, or while preparing) is not asked for again.
    AskForMemoryAhead(rate, bpm);

    lastPpqPosition = ppq;
    wasMoving = moving;
}
