#include "TempoTags.h"

#include "MusicalTime.h"

#include "ContainerBytes.h"

#include <cmath>
#include <cstring>

namespace
{
// No tag we read is larger; a header that says otherwise is not believed.
constexpr int maximumTagBytes = 1 << 20;

std::optional<double> Usable(double tempo)
{
    if (MusicalTime::IsValidTempo(tempo))
        return tempo;
    return std::nullopt;
}

/** Tag text as a file holds it: UTF-8 where it is valid, otherwise every byte past ASCII as '?' (a tempo is
    ASCII digits either way; a damaged or Latin-1 tag is no reason to read garbage or trip JUCE's checks). */
juce::String TagText(const char* text, size_t bytes)
{
    if (juce::CharPointer_UTF8::isValidString(text, (int) bytes))
        return juce::String::fromUTF8(text, (int) bytes);
    juce::String plain;
    for (size_t i = 0; i < bytes && text[i] != 0; ++i)
        plain += (juce::uint8) text[i] < 128 ? (juce::juce_wchar) text[i] : (juce::juce_wchar) '?';
    return plain;
}

juce::uint32 BigEndian(const juce::uint8* p) { return juce::ByteOrder::bigEndianInt(p); }
juce::uint32 LittleEndian(const juce::uint8* p) { return juce::ByteOrder::littleEndianInt(p); }

/** Up to `count` bytes from the stream's position (fewer at its end). */
juce::MemoryBlock ReadBytes(juce::InputStream& stream, int count)
{
    juce::MemoryBlock block;
    if (count > 0)
    {
        block.setSize((size_t) count);
        block.setSize((size_t) juce::jmax(0, stream.read(block.getData(), count)));
    }
    return block;
}

/** "BPM=128" among Vorbis comments: vendor, count, then each comment with its length (little-endian). */
std::optional<double> FromVorbisComments(const juce::uint8* data, size_t size)
{
    size_t at = 0;
    const auto take32 = [&](juce::uint32& value)
    {
        if (size - at < 4)
            return false;
        value = LittleEndian(data + at);
        at += 4;
        return true;
    };
    juce::uint32 vendor = 0, count = 0;
    if (!take32(vendor) || vendor > size - at)
        return std::nullopt;
    at += vendor;
    if (!take32(count))
        return std::nullopt;
    for (juce::uint32 i = 0; i < count; ++i)
    {
        juce::uint32 length = 0;
        if (!take32(length) || length > size - at)
            return std::nullopt;
        const auto comment = TagText((const char*) data + at, length);
        at += length;
        if (comment.upToFirstOccurrenceOf("=", false, false).equalsIgnoreCase("BPM"))
            return TempoTags::ParseTempo(comment.fromFirstOccurrenceOf("=", false, false));
    }
    return std::nullopt;
}

std::optional<double> FromFlac(juce::InputStream& stream)
{
    // Metadata blocks: a byte of last-block flag and type, three of length.
    for (int blocks = 0; blocks < 256; ++blocks)
    {
        juce::uint8 header[4];
        if (stream.read(header, 4) != 4)
            return std::nullopt;
        const int type = header[0] & 0x7f;
        const int length = (header[1] << 16) | (header[2] << 8) | header[3];
        if (type == 4)
        {
            if (length > maximumTagBytes)
                return std::nullopt;
            const auto block = ReadBytes(stream, length);
            return FromVorbisComments((const juce::uint8*) block.getData(), block.getSize());
        }
        if ((header[0] & 0x80) != 0 || !stream.setPosition(stream.getPosition() + length))
            return std::nullopt;
    }
    return std::nullopt;
}

/** The second packet of the first logical stream of an Ogg file: the comment header of Vorbis and Opus. */
std::optional<double> FromOgg(juce::InputStream& stream)
{
    ContainerBytes::OggPages pages(stream);
    juce::MemoryBlock packet;
    int packets = 0, read = 0;
    std::optional<juce::uint32> serial;
    while (packets < 2 && read++ < 64)
    {
        const auto page = pages.Next();
        if (!page)
            return std::nullopt;
        if (!serial)
            serial = page->serial;
        if (page->serial != *serial)
            continue;
        size_t at = 0;
        for (const auto length : page->lacing)
        {
            if (packets == 1)
            {
                if (packet.getSize() + length > (size_t) maximumTagBytes)
                    return std::nullopt;
                packet.append(pages.Body().data() + at, length);
            }
            at += length;
            // A segment shorter than 255 ends its packet.
            if (length < 255 && ++packets == 2)
                break;
        }
    }
    const auto* data = (const juce::uint8*) packet.getData();
    const size_t size = packet.getSize();
    if (size >= 7 && std::memcmp(data, "\x03vorbis", 7) == 0)
        return FromVorbisComments(data + 7, size - 7);
    if (size >= 8 && std::memcmp(data, "OpusTags", 8) == 0)
        return FromVorbisComments(data + 8, size - 8);
    return std::nullopt;
}

using ContainerBytes::Syncsafe;

juce::String Id3Text(const juce::uint8* data, size_t size)
{
    if (size < 1)
        return {};
    const auto* text = (const char*) data + 1;
    const auto bytes = size - 1;
    switch (data[0])
    {
    case 1: // UTF-16 with a byte order mark
    case 2: // UTF-16, big-endian
    {
        juce::String decoded;
        bool little = data[0] == 1;
        size_t i = 0;
        if (data[0] == 1 && bytes >= 2)
        {
            little = (juce::uint8) text[0] == 0xff && (juce::uint8) text[1] == 0xfe;
            i = 2;
        }
        for (; i + 1 < bytes; i += 2)
        {
            const auto lo = (juce::uint8) text[little ? i : i + 1], hi = (juce::uint8) text[little ? i + 1 : i];
            const auto unit = (juce::juce_wchar)((hi << 8) | lo);
            if (unit == 0)
                break;
            // Tempo digits are plain ASCII; anything else ends the number.
            decoded += unit < 128 ? unit : (juce::juce_wchar) '?';
        }
        return decoded;
    }
    default: // ISO-8859-1 or UTF-8: the digits read the same
        return TagText(text, strnlen(text, bytes));
    }
}

std::optional<double> FromId3(juce::InputStream& stream)
{
    juce::uint8 header[10];
    if (stream.read(header, 10) != 10)
        return std::nullopt;
    const int version = header[3];
    const bool unsynchronised = (header[5] & 0x80) != 0;
    const auto tagSize = Syncsafe(header + 6);
    if (version < 2 || version > 4 || tagSize > (juce::uint32) maximumTagBytes)
        return std::nullopt;
    auto tag = ReadBytes(stream, (int) tagSize);
    if (unsynchronised)
    {
        // Every 0xFF 0x00 stands for 0xFF.
        juce::MemoryBlock plain;
        const auto* d = (const juce::uint8*) tag.getData();
        for (size_t i = 0; i < tag.getSize(); ++i)
        {
            plain.append(d + i, 1);
            if (d[i] == 0xff && i + 1 < tag.getSize() && d[i + 1] == 0x00)
                ++i;
        }
        tag.swapWith(plain);
    }
    const auto* data = (const juce::uint8*) tag.getData();
    const size_t size = tag.getSize();
    size_t at = 0;
    if (version >= 3 && (header[5] & 0x40) != 0 && size >= 4)
    {
        // An extended header: its size includes itself in 2.4, not in 2.3.
        const auto extended = version == 4 ? Syncsafe(data) : BigEndian(data) + 4;
        if (extended > size)
            return std::nullopt;
        at = extended;
    }
    const size_t frameHeader = version == 2 ? 6 : 10;
    while (size - at >= frameHeader && data[at] != 0)
    {
        const auto* frame = data + at;
        const size_t length = version == 2   ? (size_t) ((frame[3] << 16) | (frame[4] << 8) | frame[5])
                              : version == 4 ? (size_t) Syncsafe(frame + 4)
                                             : (size_t) BigEndian(frame + 4);
        if (length > size - at - frameHeader)
            return std::nullopt;
        const bool bpm = version == 2 ? std::memcmp(frame, "TBP", 3) == 0 : std::memcmp(frame, "TBPM", 4) == 0;
        // Compressed or encrypted frames (2.3 and 2.4 flags) are not read.
        const bool plain = version == 2 || (frame[9] & (version == 4 ? 0x0c : 0xc0)) == 0;
        if (bpm && plain)
            return TempoTags::ParseTempo(Id3Text(frame + frameHeader, length));
        at += frameHeader + length;
    }
    return std::nullopt;
}

std::optional<double> FromWav(juce::InputStream& stream)
{
    ContainerBytes::Chunks chunks(stream, "RIFF", "WAVE", false);
    const auto acid = chunks.Find("acid");
    // Flags, root note, two unknowns, beats, the metre, then the tempo as a float.
    juce::uint8 fields[24];
    if (!acid || acid->present < 24 || !stream.setPosition(acid->start) || stream.read(fields, 24) != 24)
        return std::nullopt;
    const auto bits = LittleEndian(fields + 20);
    float tempo = 0.0f;
    std::memcpy(&tempo, &bits, sizeof tempo);
    return Usable((double) tempo);
}
} // namespace

std::optional<double> TempoTags::ParseTempo(const juce::String& text)
{
    const auto trimmed = text.trim().replaceCharacter(',', '.');
    if (trimmed.isEmpty() || !trimmed.containsOnly("0123456789.") ||
        trimmed.indexOfChar('.') != trimmed.lastIndexOfChar('.') || trimmed == ".")
        return std::nullopt;
    return Usable(trimmed.getDoubleValue());
}

std::optional<double> TempoTags::Read(juce::InputStream& stream)
{
    juce::uint8 magic[12] = {};
    const int got = stream.read(magic, 12);
    if (got >= 3 && std::memcmp(magic, "ID3", 3) == 0 && stream.setPosition(0))
        return FromId3(stream);
    if (got >= 4 && std::memcmp(magic, "fLaC", 4) == 0 && stream.setPosition(4))
        return FromFlac(stream);
    if (got >= 4 && std::memcmp(magic, "OggS", 4) == 0 && stream.setPosition(0))
        return FromOgg(stream);
    if (got == 12)
        return FromWav(stream);
    return std::nullopt;
}

std::optional<double> TempoTags::Read(const juce::File& file)
{
    juce::FileInputStream stream(file);
    if (!stream.openedOk())
        return std::nullopt;
    return Read(stream);
}
