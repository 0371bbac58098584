#include "AudioFileCheck.h"

#include "NumberText.h"

#include "ContainerBytes.h"
#include "SndfileReader.h"

namespace AudioFileCheck
{
namespace
{
// The bytes a chunk of the given id claims, and the bytes that follow its start in the file, in a RIFF
// (little-endian sizes) or IFF (big-endian) file whose form type is `form`. False if there is no such chunk.
bool ChunkBytes(const juce::File& file, const char* container, const char* form, bool bigEndian, const char* id,
                juce::int64& claimed, juce::int64& present, juce::int64& start)
{
    juce::FileInputStream in(file);
    if (!in.openedOk())
        return false;
    ContainerBytes::Chunks chunks(in, container, form, bigEndian);
    const auto chunk = chunks.Find(id);
    if (!chunk)
        return false;
    claimed = chunk->claimed;
    start = chunk->start;
    present = juce::jmax((juce::int64) 0, in.getTotalLength() - start);
    return true;
}

bool ReadableAt(const juce::File& file, juce::int64 frame, juce::int64 byteLimit)
{
    // A reader of its own for every probe: a decoder that failed a seek may fail the next one too.
    juce::String problem;
    auto reader = SndfileReader::Open(file, problem, byteLimit);
    if (reader == nullptr)
        return false;
    juce::AudioBuffer<float> one((int) reader->numChannels, 1);
    reader->read(&one, 0, 1, frame, true, true);
    return !reader->FirstUnreadable().has_value();
}
} // namespace

std::optional<Extent> WavSamples(const juce::File& file, const juce::AudioFormatReader& reader)
{
    const auto frameBytes = (juce::int64) reader.numChannels * (reader.bitsPerSample / 8);
    juce::int64 claimedBytes = 0, presentBytes = 0, start = 0;
    if (frameBytes <= 0 || !ChunkBytes(file, "RIFF", "WAVE", false, "data", claimedBytes, presentBytes, start))
        return std::nullopt;
    // From the header, not from the reader: a reader may count only what it found.
    const auto claimed = claimedBytes / frameBytes;
    return Extent{juce::jmin(claimed, presentBytes / frameBytes), claimed};
}

std::optional<Extent> AiffSamples(const juce::File& file, const juce::AudioFormatReader& reader)
{
    const auto frameBytes = (juce::int64) reader.numChannels * (reader.bitsPerSample / 8);
    juce::int64 commBytes = 0, commPresent = 0, commStart = 0, ssndBytes = 0, ssndPresent = 0, ssndStart = 0;
    if (frameBytes <= 0)
        return std::nullopt;
    bool found = false;
    for (const char* form : {"AIFF", "AIFC"})
        found = found || (ChunkBytes(file, "FORM", form, true, "COMM", commBytes, commPresent, commStart) &&
                          ChunkBytes(file, "FORM", form, true, "SSND", ssndBytes, ssndPresent, ssndStart));
    if (!found || commBytes < 6 || commPresent < 6)
        return std::nullopt;
    // COMM: channels (2 bytes), then the frames (4); SSND: an offset and a block size (4 each), then data.
    juce::FileInputStream in(file);
    if (!in.openedOk() || !in.setPosition(commStart + 2))
        return std::nullopt;
    const auto claimed = (juce::int64)(juce::uint32) in.readIntBigEndian();
    const auto presentFrames = juce::jmax((juce::int64) 0, ssndPresent - 8) / frameBytes;
    return Extent{juce::jmin(claimed, presentFrames), claimed};
}

std::optional<Extent> Rf64Samples(const juce::File& file, int frameBytes)
{
    juce::FileInputStream in(file);
    if (frameBytes <= 0 || !in.openedOk())
        return std::nullopt;
    ContainerBytes::Chunks chunks(in, "RF64", "WAVE", false);
    // The ds64 chunk comes first: the RIFF size, the data size and the sample count, 64 bits each.
    const auto ds64 = chunks.Next();
    if (!ds64 || !ds64->Is("ds64") || ds64->present < 16 || !in.setPosition(ds64->start + 8))
        return std::nullopt;
    const auto longDataBytes = (juce::int64) in.readInt64();
    const auto data = chunks.Find("data");
    if (!data || longDataBytes < 0)
        return std::nullopt;
    // A 32-bit size of 0xFFFFFFFF says "see ds64"; any other is the data's own.
    const auto claimedBytes = data->claimed == 0xffffffffLL ? longDataBytes : data->claimed;
    const auto presentBytes = juce::jmax((juce::int64) 0, in.getTotalLength() - data->start);
    const auto claimed = claimedBytes / frameBytes;
    return Extent{juce::jmin(claimed, presentBytes / frameBytes), claimed};
}

namespace
{
std::optional<Extent> LongChunkSamples(const juce::File& file, ContainerBytes::LongChunks::Kind kind, int frameBytes,
                                       juce::int64 leadingBytes)
{
    juce::FileInputStream in(file);
    if (frameBytes <= 0 || !in.openedOk())
        return std::nullopt;
    ContainerBytes::LongChunks chunks(in, kind);
    const auto data = chunks.Find("data");
    if (!data || data->claimed < leadingBytes)
        return std::nullopt;
    const auto claimed = (data->claimed - leadingBytes) / frameBytes;
    const auto present = juce::jmax((juce::int64) 0, in.getTotalLength() - data->start - leadingBytes) / frameBytes;
    return Extent{juce::jmin(claimed, present), claimed};
}
} // namespace

std::optional<Extent> Wave64Samples(const juce::File& file, int frameBytes)
{
    return LongChunkSamples(file, ContainerBytes::LongChunks::Kind::wave64, frameBytes, 0);
}

std::optional<ContainerBytes::Chunk> CafDataSize(const juce::File& file)
{
    juce::FileInputStream in(file);
    if (!in.openedOk())
        return std::nullopt;
    ContainerBytes::LongChunks chunks(in, ContainerBytes::LongChunks::Kind::caf);
    return chunks.Find("data");
}

std::optional<Extent> CafSamples(const juce::File& file, int frameBytes)
{
    // A CAF data chunk opens with a 4-byte count of edits.
    return LongChunkSamples(file, ContainerBytes::LongChunks::Kind::caf, frameBytes, 4);
}

OggWalk WalkOgg(const juce::File& file)
{
    OggWalk walk;
    juce::FileInputStream in(file);
    char magic[4];
    if (!in.openedOk() || in.read(magic, 4) != 4 || std::memcmp(magic, "OggS", 4) != 0)
        return walk;
    walk.ogg = true;
    const auto total = in.getTotalLength();
    ContainerBytes::OggPages pages(in);
    bool ended = false;
    juce::int64 lastGood = 0;
    // No packet of Vorbis (or Opus) holds more than 8192 samples, and a page holds at most one packet a
    // segment: a page's granule position further on than that claims what no page holds.
    constexpr juce::int64 mostPerSegment = 8192;
    while (const auto page = pages.Next())
    {
        if (page->checksumHolds && lastGood > 0 && !walk.damagedAt &&
            page->granule > lastGood + mostPerSegment * (juce::int64) juce::jmax<size_t>(1, page->lacing.size()))
        {
            walk.damagedAt = lastGood;
            walk.claims = page->granule;
        }
        // A page whose checksum fails is damage where more of the stream follows it, and the stream's end
        // where it is the last: a decoder skips it either way, and what it held is lost.
        if (!page->checksumHolds)
        {
            if (!walk.damagedAt)
                walk.damagedAt = lastGood;
            continue;
        }
        if (page->granule >= 0)
            lastGood = page->granule;
        walk.wholeEnd = page->end;
        ended = page->EndsStream();
    }
    // A damaged page that is the last of the file is the stream breaking off there.
    if (walk.damagedAt && !walk.claims && walk.wholeEnd < total && !ended)
        walk.damagedAt.reset();
    walk.brokenOff = !(ended && walk.wholeEnd == total) && !walk.damagedAt;
    return walk;
}

std::optional<juce::int64> OggBreak(const juce::File& file)
{
    const auto walk = WalkOgg(file);
    if (!walk.ogg || !walk.brokenOff)
        return std::nullopt;
    return walk.wholeEnd;
}

bool Mp3CountsItsFrames(const juce::File& file)
{
    juce::FileInputStream in(file);
    if (!in.openedOk())
        return false;
    // An ID3v2 tag comes first, if there is one.
    juce::uint8 tag[10];
    juce::int64 start = 0;
    if (in.read(tag, 10) == 10)
        start = ContainerBytes::Id3v2Length(tag).value_or(0);
    // The first frame's header, then its Xing or Info tag (after the side information, at most 36 bytes in)
    // or a VBRI tag (at 36): the 44 bytes from the frame's sync word hold any of them.
    juce::MemoryBlock head;
    if (!in.setPosition(start) || in.readIntoMemoryBlock(head, 64 * 1024) < 4)
        return false;
    const auto* bytes = static_cast<const juce::uint8*>(head.getData());
    const auto size = head.getSize();
    for (size_t at = 0; at + 4 <= size; ++at)
        if (bytes[at] == 0xff && (bytes[at + 1] & 0xe0) == 0xe0)
        {
            const auto end = juce::jmin(size, at + 44);
            for (auto magic = at + 4; magic + 4 <= end; ++magic)
                for (const char* name : {"Xing", "Info", "VBRI"})
                    if (std::memcmp(bytes + magic, name, 4) == 0)
                        return true;
            return false;
        }
    return false;
}

Extent ReadableSamples(const juce::File& file, juce::int64 claimed, juce::int64 byteLimit)
{
    if (claimed <= 0 || ReadableAt(file, claimed - 1, byteLimit))
        return {claimed, claimed};
    juce::int64 readable = -1, unreadable = claimed - 1;
    while (unreadable - readable > 1)
    {
        const auto middle = readable + (unreadable - readable) / 2;
        (ReadableAt(file, middle, byteLimit) ? readable : unreadable) = middle;
    }
    return {unreadable, claimed};
}

std::optional<juce::String> WavHeaderProblem(const juce::File& file)
{
    juce::int64 claimed = 0, present = 0, start = 0;
    if (!ChunkBytes(file, "RIFF", "WAVE", false, "fmt ", claimed, present, start) || claimed < 16 || present < 16)
        return std::nullopt;
    juce::FileInputStream in(file);
    if (!in.openedOk() || !in.setPosition(start))
        return std::nullopt;
    const int tag = (juce::uint16) in.readShort(), channels = (juce::uint16) in.readShort();
    const auto rate = (juce::uint32) in.readInt();
    in.readInt(); // bytes a second: often wrong in files that play well
    const int align = (juce::uint16) in.readShort(), bits = (juce::uint16) in.readShort();
    constexpr int pcm = 1, floats = 3, extensible = 0xfffe;
    if (tag != pcm && tag != floats && tag != extensible)
        return std::nullopt; // compressed encodings: libsndfile's to judge
    const auto says = [](const juce::String& what)
    { return "a WAV file whose header says " + what + ", which no encoder writes"; };
    if (channels == 0)
        return says("it has no channels");
    if (rate == 0)
        return says("a sample rate of 0");
    if (bits == 0 || bits > 64 || (tag == floats && bits != 32 && bits != 64))
        return says(juce::String(bits) + " bits per " + (tag == floats ? "floating-point " : "") + "sample");
    if (align != channels * ((bits + 7) / 8))
        return says(juce::String(bits) + " bits per sample in frames of " + juce::String(align) + " bytes for " +
                    juce::String(channels) + (channels == 1 ? " channel" : " channels"));
    return std::nullopt;
}

juce::String DamageMessage(double seconds, std::optional<juce::int64> claims)
{
    return "file is damaged at " + NumberText::Clock(seconds) +
           (claims ? " (a page after it claims " + juce::String(*claims) + " samples)"
                   : juce::String(" (a page of its stream fails its checksum)"));
}

juce::String UndecodableMessage(double seconds)
{
    return "file is damaged at " + NumberText::Clock(seconds) + " (it cannot be decoded from there)";
}

juce::String TruncationMessage(const Extent& extent)
{
    if (extent.brokenOff)
        return "file is truncated (" + juce::String(extent.present) + " samples, then its stream breaks off)";
    return "file is truncated (" + juce::String(extent.present) + " of " + juce::String(extent.claimed) + " samples)";
}
} // namespace AudioFileCheck
