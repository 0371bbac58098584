#include "AudioFileFuzzing.h"

#include "AudioFileOpening.h"
#include "TempoTags.h"

#include <cmath>
#include <cstdlib>

namespace fuzzing
{
namespace
{
void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Bounds for one input: the programs read files of any length, but a fuzzer's input is a few kilobytes, and a
// header that claims hours must not make it decode (or allocate) hours.
constexpr int framesRead = 1 << 15;
constexpr int channelsRead = 8;
} // namespace

void ReadAsTheProgramsDo(const juce::File& file)
{
    if (const auto tempo = TempoTags::Read(file))
        Check(std::isfinite(*tempo) && *tempo >= 1.0 && *tempo <= 999.0);

    auto opened = AudioFileOpening::Open(file);
    if (opened.reader == nullptr)
    {
        Check(opened.problem.startsWith(file.getFullPathName() + ": "));
        return;
    }
    auto& reader = *opened.reader;
    Check(opened.problem.isEmpty());
    Check(reader.numChannels >= 1 && reader.sampleRate >= 1000.0 && reader.sampleRate <= 1.0e6);
    Check(opened.playable >= 0 && opened.playable <= reader.lengthInSamples);
    // A fuzzer's few kilobytes never hold 2^40 samples: a length that large was claimed, not read.
    Check(opened.playable < (juce::int64) 1 << 40);
    if (opened.extent)
    {
        Check(opened.playable <= opened.extent->present);
        Check(!opened.extent->Truncated() || !AudioFileCheck::TruncationMessage(*opened.extent).isEmpty());
    }

    const int channels = (int) juce::jmin((unsigned) channelsRead, reader.numChannels);
    const int frames = (int) juce::jmin((juce::int64) framesRead, opened.playable) + 16;
    juce::AudioBuffer<float> audio(channels, juce::jmax(1, frames));
    // From the start, on past what the file holds (silence there, never garbage or a crash)...
    reader.read(&audio, 0, frames, 0, true, channels > 1);
    // ...and after seeks: to the middle, back to the start, past the end.
    for (const auto at : {opened.playable / 2, (juce::int64) 0, opened.playable + 100})
        reader.read(&audio, 0, juce::jmin(frames, 256), at, true, channels > 1);
    juce::ignoreUnused(reader.FirstUnreadable(), reader.ContentChanged());
}
} // namespace fuzzing
