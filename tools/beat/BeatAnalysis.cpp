#include "BeatAnalysis.h"

#include "AudioFileOpening.h"
#include "TempoTags.h"

namespace
{
juce::String Number(double value, int places)
{
    // Fixed decimals without trailing zeros past the first: 128.0, 0.3686.
    auto text = juce::String(value, places);
    if (text.containsChar('.'))
        text = text.trimCharactersAtEnd("0");
    if (text.endsWithChar('.'))
        text += "0";
    return text;
}
} // namespace

BeatAnalysis BeatAnalysis::FromEnvelopes(const Envelopes& envelopes, std::optional<double> tagTempo, int beatsPerBar)
{
    BeatAnalysis analysis;
    analysis.source = tagTempo ? Source::tag : Source::detected;
    analysis.tempo = tagTempo;
    if (const auto found = BeatTracker::Find(envelopes, tagTempo, beatsPerBar))
    {
        analysis.beats = found->beats;
        analysis.downbeat = found->downbeat;
        analysis.firstDownbeat = found->firstDownbeat;
        analysis.steady = found->steady;
        analysis.drift = found->drift;
        if (!tagTempo)
            analysis.tempo = found->tempo;
    }
    return analysis;
}

BeatAnalysis BeatAnalysis::FromSamples(const float* mono, int count, double sampleRate, std::optional<double> tagTempo,
                                       int beatsPerBar)
{
    OnsetEnvelopes envelopes(sampleRate);
    envelopes.Push(mono, count);
    return FromEnvelopes(envelopes.Finish(), tagTempo, beatsPerBar);
}

std::optional<BeatAnalysis> BeatAnalysis::Run(const juce::File& file, int beatsPerBar, const Progress& progress,
                                              juce::String& problem)
{
    auto opened = AudioFileOpening::Open(file);
    if (opened.reader == nullptr)
    {
        problem = "Cannot open " + opened.problem + ".";
        return std::nullopt;
    }
    auto& reader = *opened.reader;
    const auto tag = TempoTags::Read(file);
    OnsetEnvelopes envelopes(reader.sampleRate);
    constexpr int chunk = 1 << 16;
    const int channels = (int) juce::jlimit(1u, 2u, reader.numChannels);
    juce::AudioBuffer<float> buffer(channels, chunk);
    std::vector<float> mono((size_t) chunk);
    const auto total = juce::jmax((juce::int64) 0, opened.playable);
    for (juce::int64 at = 0; at < total; at += chunk)
    {
        if (progress && !progress(0.9 * (double) at / (double) total))
            return std::nullopt;
        const int n = (int) juce::jmin((juce::int64) chunk, total - at);
        // More than two channels: the first two, as the player plays them.
        reader.read(&buffer, 0, n, at, true, channels > 1);
        const float* left = buffer.getReadPointer(0);
        const float* right = buffer.getReadPointer(channels - 1);
        for (int i = 0; i < n; ++i)
            mono[(size_t) i] = 0.5f * (left[i] + right[i]);
        envelopes.Push(mono.data(), n);
    }
    if (progress && !progress(0.9))
        return std::nullopt;
    auto analysis = FromEnvelopes(envelopes.Finish(), tag, beatsPerBar);
    if (progress)
        progress(1.0);
    return analysis;
}

std::optional<TempoMap> BeatAnalysis::Grid(bool moving, int beatsPerBar) const
{
    if (!tempo)
        return std::nullopt;
    if (moving && beats.size() >= 2)
        return TempoMap::FromBeats(beats, downbeat, beatsPerBar, mapTolerance);
    return TempoMap::Steady(*tempo, firstDownbeat.value_or(0.0));
}

juce::String BeatAnalysis::ToJson() const
{
    juce::String beatList;
    for (size_t i = 0; i < beats.size(); ++i)
        beatList << (i > 0 ? ", " : "") << Number(beats[i], 4);
    return juce::String("{\"tempo\": ") + (tempo ? Number(*tempo, 3) : juce::String("null")) +
           ", \"first_downbeat\": " + (firstDownbeat ? Number(*firstDownbeat, 4) : juce::String("null")) +
           ", \"source\": \"" + (source == Source::tag ? "tag" : "detected") +
           "\", \"steady\": " + (steady ? "true" : "false") + ", \"beats\": [" + beatList + "]}";
}
