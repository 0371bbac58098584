#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <optional>
#include <vector>

/**
    The one reader of the containers' own bytes, for everything that looks
    past the audio libraries: the checks for files cut short or damaged, and
    the tempo tags. RIFF and IFF chunks (WAV, AIFF), Ogg pages with their
    checksums (Vorbis, Opus) and the size of an ID3v2 tag (MP3). Every walk is
    bounded by the stream's length and a count it cannot pass, so no damaged
    or hostile header makes it read for ever or size anything by what it only
    claims.
*/
namespace ContainerBytes
{
/** One chunk: its id, where its data starts, the size its header claims and what the stream holds of it. */
struct Chunk
{
    std::array<char, 4> id{};
    juce::int64 start = 0, claimed = 0, present = 0;

    bool Is(const char* name) const { return std::memcmp(id.data(), name, 4) == 0; }
};

/** The chunks of a RIFF (little-endian sizes) or IFF (big-endian) file whose container and form type are
    given ("RIFF", "WAVE"; "FORM", "AIFF"), in order, padded to even sizes. */
class Chunks
{
public:
    Chunks(juce::InputStream& stream, const char* container, const char* form, bool bigEndian);
    /** The container and form type matched. */
    bool Valid() const { return valid; }
    /** The next chunk's header, or nothing at the stream's end (or past `maximumChunks`, or a header cut). */
    std::optional<Chunk> Next();
    /** The first chunk of that id from here on. */
    std::optional<Chunk> Find(const char* id);

    static constexpr int maximumChunks = 65536;

private:
    juce::InputStream& stream;
    bool valid = false, bigEndian = false;
    juce::int64 next = 12;
    int read = 0;
};

/** The chunks of the long formats, whose sizes take 64 bits: Wave64 (16-byte GUIDs whose first four bytes
    name the chunk, little-endian sizes that count the chunk's 24-byte header, chunks 8-byte aligned) and CAF
    (four-character types, big-endian sizes of the data alone; a data chunk of size -1 runs to the end). A
    size that cannot be (negative, or smaller than its own header) ends the walk. */
class LongChunks
{
public:
    enum class Kind
    {
        wave64,
        caf
    };
    LongChunks(juce::InputStream& stream, Kind kind);
    /** The file's header is the format's. */
    bool Valid() const { return valid; }
    std::optional<Chunk> Next();
    std::optional<Chunk> Find(const char* id);

    static constexpr int maximumChunks = 65536;

private:
    juce::InputStream& stream;
    Kind kind;
    bool valid = false;
    juce::int64 next = 0;
    int read = 0;
};

/** One Ogg page: where it starts and ends in the stream, its header's fields, its packets' segment sizes, and
    whether its checksum holds. */
struct Page
{
    juce::int64 start = 0, end = 0;
    juce::uint8 flags = 0; // 1: continues a packet, 2: first page of a stream, 4: last page of a stream
    juce::int64 granule = 0;
    juce::uint32 serial = 0, sequence = 0;
    std::vector<juce::uint8> lacing;
    bool checksumHolds = false;

    bool EndsStream() const { return (flags & 0x04) != 0; }
};

/** The pages of an Ogg stream in order. A page is read whole (at most 65,307 bytes) to check its checksum;
    the walk ends where no page begins, a page is cut short by the stream's end, or after `maximumPages`. */
class OggPages
{
public:
    explicit OggPages(juce::InputStream& stream);
    std::optional<Page> Next();
    /** The body of the page Next gave last. */
    const std::vector<juce::uint8>& Body() const { return body; }
    /** The page Next gave last was cut short by the stream's end (it began, but does not end in it). */
    bool CutShort() const { return cut; }

    static constexpr int maximumPages = 1 << 24;

private:
    juce::InputStream& stream;
    juce::int64 at = 0;
    int pages = 0;
    bool cut = false;
    std::vector<juce::uint8> body;
};

/** Ogg's CRC-32 (polynomial 0x04c11db7, no reflection) of a page whose checksum field is zero. */
juce::uint32 OggChecksum(const juce::uint8* data, size_t size);

/** A 28-bit size, seven bits to a byte, as ID3v2 writes it. */
juce::uint32 Syncsafe(const juce::uint8* bytes);

/** Where the audio of a file that starts with an ID3v2 tag begins: the tag's 10 bytes, its size and its
    footer if flagged. Nothing if the ten bytes are no ID3v2 header. */
std::optional<juce::int64> Id3v2Length(const juce::uint8 (&header)[10]);
} // namespace ContainerBytes
