/*
 * Decodes an audio file in chunks, or takes mono samples from memory, and turns them into a tempo,
 * beats and bar lines that can be read back as a grid or as JSON. Run and FromSamples both push
 * mono samples into OnsetEnvelopes and end in FromEnvelopes, which leaves the finding to
 * BeatTracker. Run also settles whether the result may be given at all: it checks for damage
 * before and after decoding, and for a changed file before any finding starts. The accessors read
 * only `tempo` and `found`, and must cope with a tempo that has no beats behind it.
 */
#include "BeatAnalysis.h"

#include "AudioFileOpening.h"
#include "FileIdentity.h"
#include "NumberText.h"
#include "TempoTags.h"

#include <cmath>

namespace
{
// Fixed decimals without trailing zeros past the first: 128.0, 0.3686.
juce::String Number(double value, int places) { return NumberText::Decimals(value, places, true); }
} // namespace

// A tag's tempo goes to the tracker as known, so only the beats are sought. It also stays in
// `tempo` when no beat is found: `tempo` set with `found` empty is a valid result, which Steady
// and Grid handle.
BeatAnalysis BeatAnalysis::FromEnvelopes(const Envelopes& envelopes, std::optional<double> tagTempo,
                                         std::optional<MusicalTime::TimeSignature> signature,
                                         BeatExplanation* explanation)
{
    BeatAnalysis analysis;
    analysis.source = tagTempo ? Source::tag : Source::found;
    analysis.tempo = tagTempo;
    analysis.found = BeatTracker::Find(envelopes, tagTempo, signature, explanation);
    if (analysis.found && !tagTempo)
        analysis.tempo = analysis.found->tempo;
    return analysis;
}

BeatAnalysis BeatAnalysis::FromSamples(const float* mono, int count, double sampleRate, std::optional<double> tagTempo,
                                       std::optional<MusicalTime::TimeSignature> signature)
{
    OnsetEnvelopes envelopes(sampleRate);
    envelopes.Push(mono, count);
    return FromEnvelopes(envelopes.Finish(), tagTempo, signature);
}

std::optional<BeatAnalysis> BeatAnalysis::Run(const juce::File& file,
                                              std::optional<MusicalTime::TimeSignature> signature,
                                              const Progress& progress, juce::String& problem,
                                              BeatExplanation* explanation, bool allowTruncated)
{
    auto opened = AudioFileOpening::Open(file);
    if (opened.reader == nullptr)
    {
        problem = "Cannot open " + opened.problem + ".";
        return std::nullopt;
    }
    const auto path = file.getFullPathName();
    if (const auto damage = opened.Damage(); damage && !allowTruncated)
    {
        problem = "Cannot analyse " + path + ": " + *damage + "; --allow-truncated analyses what it holds.";
        return std::nullopt;
    }
    auto& reader = *opened.reader;
    const auto tag = TempoTags::Read(file);
    OnsetEnvelopes envelopes(reader.sampleRate);
    constexpr int chunk = 1 << 16;
    // A mono file gives one channel, so `left` and `right` below point at the same data and their
    // mean is the sample itself.
    const int channels = (int) juce::jlimit(1u, 2u, reader.numChannels);
    juce::AudioBuffer<float> buffer(channels, chunk);
    std::vector<float> mono((size_t) chunk);
    // Bounded twice: by what the file holds (checked above), and by where the decoder stops giving samples,
    // whatever its stream claimed.
    auto total = juce::jmax((juce::int64) 0, opened.playable);
    bool damaged = false;
    for (juce::int64 at = 0; at < total; at += chunk)
    {
        // Asked once a chunk, so a stop takes effect between chunks. `problem` is not written
        // here, which lets a caller tell a stop from a failure.
        if (progress && !progress(0.9 * (double) at / (double) total))
            return std::nullopt;
        const int n = (int) juce::jmin((juce::int64) chunk, total - at);
        // More than two channels: the first two, as the player plays them.
        reader.read(&buffer, 0, n, at, true, channels > 1);
        int kept = n;
        // Lowering `total` also ends the loop. If the decoder stops at frame 100000, the second
        // chunk (from 65536) keeps 34464 frames, and the next start, 131072, is past the new
        // total.
        if (const auto stopped = reader.FirstUnreadable(); stopped && *stopped < at + n)
        {
            kept = (int) juce::jmax((juce::int64) 0, *stopped - at);
            total = *stopped;
            damaged = true;
        }
        const float* left = buffer.getReadPointer(0);
        const float* right = buffer.getReadPointer(channels - 1);
        for (int i = 0; i < kept; ++i)
            mono[(size_t) i] = 0.5f * (left[i] + right[i]);
        envelopes.Push(mono.data(), kept);
    }
    // Tested before `damaged`, so that a file written over during the read is reported as changed
    // even if decoding failed too. `allowTruncated` does not waive this.
    if (reader.ContentChanged())
    {
        problem = "Cannot analyse " + path + ": it changed while it was read.";
        return std::nullopt;
    }
    // The reader holds the old file open and would not notice another taking its name, so the path
    // is looked up afresh.
    if (const auto now = FileIdentity::Of(file); !now || *now != reader.Opened())
    {
        problem = "Cannot analyse " + path +
                  (now ? ": it was replaced while it was read." : ": it was deleted while it was read.");
        return std::nullopt;
    }
    if (damaged && !allowTruncated)
    {
        problem = "Cannot analyse " + path + ": " +
                  AudioFileCheck::UndecodableMessage((double) total / reader.sampleRate) +
                  "; --allow-truncated analyses what comes before.";
        return std::nullopt;
    }
    if (progress && !progress(0.9))
        return std::nullopt;
    auto analysis = FromEnvelopes(envelopes.Finish(), tag, signature, explanation);
    // Can be true only under `allowTruncated`, since both kinds of damage have returned by now
    // otherwise.
    analysis.truncated = damaged || opened.Damage().has_value();
    if (progress)
        progress(1.0);
    return analysis;
}

std::optional<double> BeatAnalysis::FirstDownbeat() const
{
    return found ? std::optional<double>(found->firstDownbeat) : std::nullopt;
}

// A tag's tempo without beats counts as steady, in line with Grid, which then gives one tempo.
std::optional<bool> BeatAnalysis::Steady() const
{
    if (!found)
        return tempo ? std::optional<bool>(true) : std::nullopt;
    return found->steady;
}

// The map takes its tempi from the beats, so `tempo` matters only for the steady grid. Beats per
// bar are counted in tracked beats: 6/8 is 3 quarter notes over 1.5 a beat, so 2.
std::optional<TempoMap> BeatAnalysis::GridOf(const BeatFinding& finding, double tempo, bool moving)
{
    if (moving && finding.beats.size() >= 2)
        return TempoMap::FromBeats(finding.beats, finding.downbeat,
                                   std::max(1, (int) std::lround(MusicalTime::QuarterNotesPerBar(finding.signature) /
                                                                 finding.quartersPerBeat)),
                                   mapTolerance, finding.quartersPerBeat);
    return TempoMap::Steady(tempo, finding.firstDownbeat);
}

std::optional<TempoMap> BeatAnalysis::Grid(bool moving) const
{
    if (!tempo)
        return std::nullopt;
    // With no downbeat known, bar 1 is put at the start of the file.
    if (!found)
        return TempoMap::Steady(*tempo, 0.0);
    return GridOf(*found, *tempo, moving);
}

// Empty for a tagged tempo, as the tracker offers alternatives only where it chose the tempo
// itself.
std::optional<TempoMap> BeatAnalysis::AlternativeGrid(std::size_t index, bool moving) const
{
    if (!found || index >= found->alternatives.size())
        return std::nullopt;
    const auto& other = found->alternatives[index];
    return GridOf(other, other.tempo, moving);
}

juce::String BeatAnalysis::ToJson() const
{
    const auto list = [](const std::vector<double>& values)
    {
        juce::String text;
        for (std::size_t i = 0; i < values.size(); ++i)
            text << (i > 0 ? ", " : "") << Number(values[i], 4);
        return "[" + text + "]";
    };
    const auto steady = Steady();
    auto json = juce::String("{\"tempo\": ") + (tempo ? Number(*tempo, 3) : juce::String("null")) +
                ", \"first_downbeat\": " + (found ? Number(found->firstDownbeat, 4) : juce::String("null")) +
                ", \"source\": \"" + (source == Source::tag ? "tag" : "detected") +
                "\", \"steady\": " + (steady ? (*steady ? "true" : "false") : "null") +
                ", \"beats\": " + list(found ? found->beats : std::vector<double>{}) + ", \"time_signature\": " +
                (found ? "\"" + MusicalTime::FormatTimeSignature(found->signature) + "\"" : juce::String("null")) +
                ", \"downbeats\": " + list(found ? found->downbeats : std::vector<double>{}) +
                ", \"confidence\": " + (found ? Number(found->confidence, 2) : juce::String("null"));
    if (truncated)
        json << ", \"truncated\": true";
    // `steady` is false only where beats were found, so the map is drawn through real beats.
    if (steady && !*steady)
        if (const auto map = Grid(true))
        {
            juce::String knots;
            for (const auto& knot : map->Knots())
                knots << (knots.isEmpty() ? "" : ", ") << "{\"seconds\": " << Number(knot.seconds, 4)
                      << ", \"tempo\": " << Number(knot.tempo, 3) << "}";
            json << ", \"tempo_map\": [" << knots << "]";
        }
    return json + "}";
}
