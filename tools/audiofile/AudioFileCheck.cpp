#include "AudioFileCheck.h"

namespace AudioFileCheck
{
namespace
{
// How many bytes a WAV file's data chunk claims, and how many follow its start
// in the file. False for anything but a plain RIFF WAV.
bool WavDataBytes(const juce::File& file, juce::int64& claimed, juce::int64& present)
{
    juce::FileInputStream in(file);
    char riff[4], wave[4];
    if (!in.openedOk() || in.read(riff, 4) != 4 || std::memcmp(riff, "RIFF", 4) != 0)
        return false;
    in.readInt();
    if (in.read(wave, 4) != 4 || std::memcmp(wave, "WAVE", 4) != 0)
        return false;
    while (!in.isExhausted())
    {
        char id[4];
        if (in.read(id, 4) != 4)
            return false;
        const auto size = (juce::int64)(juce::uint32) in.readInt();
        if (std::memcmp(id, "data", 4) == 0)
        {
            claimed = size;
            present = juce::jmax((juce::int64) 0, in.getTotalLength() - in.getPosition());
            return true;
        }
        if (!in.setPosition(in.getPosition() + size + (size & 1)))
            return false;
    }
    return false;
}
} // namespace

std::optional<Extent> WavSamples(const juce::File& file, const juce::AudioFormatReader& reader)
{
    const auto frameBytes = (juce::int64) reader.numChannels * (reader.bitsPerSample / 8);
    juce::int64 claimedBytes = 0, presentBytes = 0;
    if (frameBytes <= 0 || !WavDataBytes(file, claimedBytes, presentBytes))
        return std::nullopt;
    // From the header, not from the reader: a reader may count only what it found.
    const auto claimed = claimedBytes / frameBytes;
    return Extent{juce::jmin(claimed, presentBytes / frameBytes), claimed};
}

juce::String TruncationMessage(const Extent& extent)
{
    return "file is truncated (" + juce::String(extent.present) + " of " + juce::String(extent.claimed) + " samples)";
}
} // namespace AudioFileCheck
