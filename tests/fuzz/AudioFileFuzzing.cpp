#include "AudioFileFuzzing.h"

#include "AudioFileOpening.h"
#include "BeatAnalysis.h"
#include "ContainerBytes.h"
#include "InputFile.h"
#include "TempoTags.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <tuple>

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

// The containers' bytes walked as every check walks them, whatever the file claims to be: each walk ends,
// and what it gives lies inside the stream.
void WalkTheBytes(const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData(bytes);
    const auto size = (juce::int64) bytes.getSize();
    for (const auto& [container, form, bigEndian] :
         {std::tuple{"RIFF", "WAVE", false}, std::tuple{"FORM", "AIFF", true}, std::tuple{"FORM", "AIFC", true}})
    {
        juce::MemoryInputStream stream(bytes, false);
        ContainerBytes::Chunks chunks(stream, container, form, bigEndian);
        int count = 0;
        while (const auto chunk = chunks.Next())
        {
            Check(++count <= ContainerBytes::Chunks::maximumChunks);
            Check(chunk->start >= 0 && chunk->present >= 0 && chunk->start + chunk->present <= size);
        }
    }
    juce::MemoryInputStream stream(bytes, false);
    ContainerBytes::OggPages pages(stream);
    juce::int64 last = -1;
    while (const auto page = pages.Next())
    {
        Check(page->start > last && page->end > page->start && page->end <= size);
        last = page->start;
    }
    juce::uint8 header[10] = {};
    if (size >= 10)
        std::memcpy(header, bytes.getData(), 10);
    if (const auto length = ContainerBytes::Id3v2Length(header))
        Check(*length >= 10);
}

// The render tool's input, a block at a time to what the file holds, as lumivex-render reads it.
void RenderInput(const juce::File& file)
{
    InputFile input;
    if (InputFile::Open(file, input))
        return;
    const auto promised = input.Length();
    juce::AudioBuffer<float> block(input.channels, 4096);
    for (juce::int64 at = 0; at < juce::jmin(input.Length(), (juce::int64) framesRead); at += block.getNumSamples())
        if (!input.Read(block, at))
            break;
    Check(input.Length() <= promised && input.Length() >= 0);
    Check(input.Length() == promised || input.Truncated());
}
} // namespace

void ReadAsTheProgramsDo(const juce::File& file)
{
    WalkTheBytes(file);
    RenderInput(file);
    // lumivex --analyse's whole path, cut short or damaged files analysed too as --allow-truncated does.
    {
        juce::String problem;
        const auto analysis = BeatAnalysis::Run(file, std::nullopt, nullptr, problem, nullptr, true);
        Check(analysis.has_value() || problem.isNotEmpty());
        if (analysis && analysis->tempo)
            Check(MusicalTime::IsValidTempo(*analysis->tempo));
    }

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
