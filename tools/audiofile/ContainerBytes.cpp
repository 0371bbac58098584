/*
 * Checks container signatures and steps through the chunks or pages behind them by the sizes their
 * headers state. The two chunk walkers test the file's header once, in the constructor, and their
 * Next gives nothing if that failed. Each Next seeks to its own stored offset first, so a caller
 * may read a chunk's data from the same stream between calls. Chunk bodies are skipped, while Ogg
 * bodies are read whole because the checksum covers them. The walks only go forward, so starting
 * again takes a new object.
 */
#include "ContainerBytes.h"

namespace ContainerBytes
{
Chunks::Chunks(juce::InputStream& in, const char* container, const char* form, bool big) : stream(in), bigEndian(big)
{
    char magic[4], type[4];
    // The size in bytes 4 to 7 is passed over unchecked, so a wrong total there does not stop the
    // walk.
    valid = stream.setPosition(0) && stream.read(magic, 4) == 4 && std::memcmp(magic, container, 4) == 0 &&
            stream.setPosition(8) && stream.read(type, 4) == 4 && std::memcmp(type, form, 4) == 0;
}

std::optional<Chunk> Chunks::Next()
{
    if (!valid || read >= maximumChunks || !stream.setPosition(next))
        return std::nullopt;
    Chunk chunk;
    juce::uint8 size[4];
    if (stream.read(chunk.id.data(), 4) != 4 || stream.read(size, 4) != 4)
        return std::nullopt;
    chunk.claimed =
        (juce::int64)(bigEndian ? juce::ByteOrder::bigEndianInt(size) : juce::ByteOrder::littleEndianInt(size));
    chunk.start = next + 8;
    // A chunk that claims 1000 bytes with 300 left in the stream has 300 present; the difference
    // shows a file cut short.
    chunk.present = juce::jlimit((juce::int64) 0, chunk.claimed, stream.getTotalLength() - chunk.start);
    // An odd chunk has a pad byte its size leaves out: 5 bytes claimed at offset 12 start at 20,
    // and the next header is at 26.
    next = chunk.start + chunk.claimed + (chunk.claimed & 1);
    ++read;
    return chunk;
}

std::optional<Chunk> Chunks::Find(const char* id)
{
    // Chunks passed over on the way are used up: a later Find does not see them, whether or not
    // this one succeeds.
    while (const auto chunk = Next())
        if (chunk->Is(id))
            return chunk;
    return std::nullopt;
}

namespace
{
// Wave64's GUIDs: the file's "riff" and "wave", which begin with those names, as its chunks' begin with theirs.
constexpr juce::uint8 wave64Riff[16] = {'r',  'i',  'f',  'f',  0x2e, 0x91, 0xcf, 0x11,
                                        0xa5, 0xd6, 0x28, 0xdb, 0x04, 0xc1, 0x00, 0x00};
constexpr juce::uint8 wave64Wave[16] = {'w',  'a',  'v',  'e',  0xf3, 0xac, 0xd3, 0x11,
                                        0x8c, 0xd1, 0x00, 0xc0, 0x4f, 0x8e, 0xdb, 0x8a};
} // namespace

LongChunks::LongChunks(juce::InputStream& in, Kind k) : stream(in), kind(k)
{
    juce::uint8 header[40];
    if (kind == Kind::wave64)
    {
        valid = stream.setPosition(0) && stream.read(header, 40) == 40 && std::memcmp(header, wave64Riff, 16) == 0 &&
                std::memcmp(header + 24, wave64Wave, 16) == 0;
        next = 40;
    }
    else
    {
        // "caff", version 1, flags 0.
        valid = stream.setPosition(0) && stream.read(header, 8) == 8 && std::memcmp(header, "caff", 4) == 0 &&
                header[4] == 0 && header[5] == 1;
        next = 8;
    }
}

std::optional<Chunk> LongChunks::Next()
{
    if (!valid || read >= maximumChunks || !stream.setPosition(next))
        return std::nullopt;
    const bool wave64 = kind == Kind::wave64;
    juce::uint8 header[24];
    const int headerBytes = wave64 ? 24 : 12;
    if (stream.read(header, headerBytes) != headerBytes)
        return std::nullopt;
    Chunk chunk;
    std::memcpy(chunk.id.data(), header, 4);
    // Wave64's size follows a 16-byte id, CAF's a 4-byte one. Read as signed, so a huge value
    // turns negative and is refused below.
    const auto size = (juce::int64)(wave64 ? juce::ByteOrder::littleEndianInt64(header + 16)
                                           : juce::ByteOrder::bigEndianInt64(header + 4));
    chunk.start = next + headerBytes;
    const auto left = stream.getTotalLength() - chunk.start;
    if (!wave64 && size == -1 && chunk.Is("data"))
        chunk.claimed = left; // written while recording: the data runs to the end of the file
    else if (size < (wave64 ? 24 : 0))
        return std::nullopt;
    else
        chunk.claimed = wave64 ? size - 24 : size;
    // The step below aligns Wave64 only: a chunk at 40 of size 29 claims 5 bytes from 64, and 3
    // bytes of padding put the next at 72.
    chunk.present = juce::jlimit((juce::int64) 0, chunk.claimed, left);
    // Past any length a stream can have: the walk ends after this chunk.
    next = chunk.claimed > ((juce::int64) 1 << 56) ? stream.getTotalLength()
                                                   : chunk.start + chunk.claimed + (wave64 ? (-chunk.claimed & 7) : 0);
    ++read;
    return chunk;
}

std::optional<Chunk> LongChunks::Find(const char* id)
{
    while (const auto chunk = Next())
        if (chunk->Is(id))
            return chunk;
    return std::nullopt;
}

OggPages::OggPages(juce::InputStream& in) : stream(in) {}

std::optional<Page> OggPages::Next()
{
    // Cleared before any return, so Body and CutShort never describe an earlier page.
    cut = false;
    body.clear();
    if (pages >= maximumPages || !stream.setPosition(at))
        return std::nullopt;
    juce::uint8 header[27];
    if (stream.read(header, 27) != 27 || std::memcmp(header, "OggS", 4) != 0 || header[4] != 0)
        return std::nullopt;
    Page page;
    page.start = at;
    page.flags = header[5];
    page.granule = (juce::int64) juce::ByteOrder::littleEndianInt64(header + 6);
    page.serial = juce::ByteOrder::littleEndianInt(header + 14);
    page.sequence = juce::ByteOrder::littleEndianInt(header + 18);
    const auto stated = juce::ByteOrder::littleEndianInt(header + 22);
    // At most 255 segments of at most 255 bytes, so a header can ask for no more than 65,025 bytes
    // of body.
    page.lacing.resize(header[26]);
    if (stream.read(page.lacing.data(), (int) page.lacing.size()) != (int) page.lacing.size())
    {
        cut = true;
        return std::nullopt;
    }
    size_t length = 0;
    for (const auto l : page.lacing)
        length += l;
    body.resize(length);
    if (stream.read(body.data(), (int) length) != (int) length)
    {
        // The offset stays at this page's start, so another call meets the same page again.
        cut = true;
        body.clear();
        return std::nullopt;
    }
    page.end = at + 27 + (juce::int64) page.lacing.size() + (juce::int64) length;
    // The checksum over the whole page with its own field zero.
    std::vector<juce::uint8> whole(header, header + 27);
    std::fill(whole.begin() + 22, whole.begin() + 26, (juce::uint8) 0);
    whole.insert(whole.end(), page.lacing.begin(), page.lacing.end());
    whole.insert(whole.end(), body.begin(), body.end());
    // A mismatch is only recorded: the page is still returned and the walk goes on after it.
    page.checksumHolds = OggChecksum(whole.data(), whole.size()) == stated;
    at = page.end;
    ++pages;
    return page;
}

juce::uint32 OggChecksum(const juce::uint8* data, size_t size)
{
    // Built once, on the first call: each entry is what eight shifts make of one leading byte, so
    // entry 1 is the polynomial itself.
    static const auto table = []
    {
        std::array<juce::uint32, 256> t{};
        for (juce::uint32 i = 0; i < 256; ++i)
        {
            juce::uint32 r = i << 24;
            for (int b = 0; b < 8; ++b)
                r = (r & 0x80000000u) != 0 ? (r << 1) ^ 0x04c11db7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    juce::uint32 crc = 0;
    for (size_t i = 0; i < size; ++i)
        crc = (crc << 8) ^ table[((crc >> 24) ^ data[i]) & 0xff];
    return crc;
}

juce::uint32 Syncsafe(const juce::uint8* p)
{
    // The top bit of each byte is dropped: 00 00 02 01 gives 2 * 128 + 1 = 257.
    return ((juce::uint32)(p[0] & 0x7f) << 21) | ((juce::uint32)(p[1] & 0x7f) << 14) |
           ((juce::uint32)(p[2] & 0x7f) << 7) | (juce::uint32)(p[3] & 0x7f);
}

std::optional<juce::int64> Id3v2Length(const juce::uint8 (&header)[10])
{
    if (std::memcmp(header, "ID3", 3) != 0)
        return std::nullopt;
    // With a stated size of 257 the audio begins at 267, or at 277 when the footer bit 0x10 is
    // set.
    return 10 + (juce::int64) Syncsafe(header + 6) + ((header[5] & 0x10) != 0 ? 10 : 0);
}
} // namespace ContainerBytes
