#include "SndfileReader.h"

#include <mpg123.h>
#include <sndfile.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

// mpg123, which libsndfile reads MP3 through, prints its warnings about damaged streams on the error
// stream unless told to keep quiet, and libsndfile does not tell it. Every handle is made quiet where it
// is made: this definition comes before the library's own (which it calls) for the library's callers.
extern "C" mpg123_handle* mpg123_new(const char* decoder, int* error)
{
    using Make = mpg123_handle* (*) (const char*, int*);
    using Set = int (*)(mpg123_handle*, enum mpg123_parms, long, double);
    static const auto make = reinterpret_cast<Make>(dlsym(RTLD_NEXT, "mpg123_new"));
    static const auto set = reinterpret_cast<Set>(dlsym(RTLD_NEXT, "mpg123_param"));
    if (make == nullptr)
    {
        if (error != nullptr)
            *error = MPG123_ERR;
        return nullptr;
    }
    auto* handle = make(decoder, error);
    if (handle != nullptr && set != nullptr)
        set(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    return handle;
}

/** The file as libsndfile sees it: a descriptor of our own, read up to a limit. */
struct SndfileReader::Source
{
    int descriptor = -1;
    sf_count_t length = 0, position = 0;
    SndfileReader::Patch patch;

    ~Source()
    {
        if (descriptor >= 0)
            close(descriptor);
    }

    static sf_count_t Length(void* data) { return static_cast<Source*>(data)->length; }
    static sf_count_t Tell(void* data) { return static_cast<Source*>(data)->position; }
    static sf_count_t Seek(sf_count_t offset, int whence, void* data)
    {
        auto& s = *static_cast<Source*>(data);
        const sf_count_t base = whence == SEEK_CUR ? s.position : whence == SEEK_END ? s.length : 0;
        if (offset > 0 && base > std::numeric_limits<sf_count_t>::max() - offset)
            return -1;
        const sf_count_t to = base + offset;
        if (to < 0)
            return -1;
        s.position = to;
        return to;
    }
    static sf_count_t Read(void* into, sf_count_t count, void* data)
    {
        auto& s = *static_cast<Source*>(data);
        const sf_count_t wanted = std::max<sf_count_t>(0, std::min(count, s.length - s.position));
        sf_count_t done = 0;
        while (done < wanted)
        {
            const auto got = pread(s.descriptor, static_cast<char*>(into) + done, (size_t) (wanted - done),
                                   (off_t) (s.position + done));
            if (got <= 0)
                break;
            done += got;
        }
        // The patch's bytes where this read covers them.
        for (int b = 0; b < 8 && s.patch.offset >= 0; ++b)
            if (const auto at = s.patch.offset + b - s.position; at >= 0 && at < done)
                static_cast<juce::uint8*>(into)[at] = s.patch.bytes[(size_t) b];
        s.position += done;
        return done;
    }
    static sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
};

namespace
{
constexpr int framesPerRead = 4096;

/** The bytes of one sample stored plain, or 0 for every other encoding. */
int PlainSampleBytes(int formatCode)
{
    switch (formatCode & SF_FORMAT_SUBMASK)
    {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return 1;
    case SF_FORMAT_PCM_16:
        return 2;
    case SF_FORMAT_PCM_24:
        return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        return 4;
    case SF_FORMAT_DOUBLE:
        return 8;
    default:
        return 0;
    }
}

// Gives the width as stored, not as decoded, because AudioFileCheck derives a WAV file's frame
// size from it: 24-bit stereo is 2 * 3 = 6 bytes, and reporting 32 here would count too few
// frames.
unsigned int BitsOf(int formatCode)
{
    switch (formatCode & SF_FORMAT_SUBMASK)
    {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return 8;
    case SF_FORMAT_PCM_16:
        return 16;
    case SF_FORMAT_PCM_24:
        return 24;
    case SF_FORMAT_DOUBLE:
        return 64;
    default:
        return 32; // 32-bit integers and floats, and what compressed formats decode to
    }
}

bool HoldsFloatsIn(int formatCode)
{
    switch (formatCode & SF_FORMAT_SUBMASK)
    {
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
    case SF_FORMAT_MPEG_LAYER_I:
    case SF_FORMAT_MPEG_LAYER_II:
    case SF_FORMAT_MPEG_LAYER_III:
        return true;
    default:
        return false;
    }
}

/** What the file's first bytes say it is, for messages: libsndfile's own sentences never reach the user. */
juce::String KindOf(const juce::File& file)
{
    juce::FileInputStream in(file);
    char head[12]{};
    if (!in.openedOk() || in.read(head, 12) < 4)
        return {};
    const auto is = [&](const char* magic, int at = 0)
    { return std::memcmp(head + at, magic, std::strlen(magic)) == 0; };
    if ((is("RIFF") || is("RIFX")) && is("WAVE", 8))
        return "WAV";
    if (is("RF64") || is("BW64"))
        return "RF64";
    if (is("riff"))
        return "Wave64";
    if (is("FORM") && (is("AIFF", 8) || is("AIFC", 8)))
        return "AIFF";
    if (is("fLaC"))
        return "FLAC";
    if (is("OggS"))
        return "Ogg";
    if (is("caff"))
        return "CAF";
    if (is("ID3") || ((unsigned char) head[0] == 0xff && ((unsigned char) head[1] & 0xe0) == 0xe0))
        return "MP3";
    return {};
}

/** Why libsndfile could not open a file, in our words, by its error's kind and what the file looks like. */
juce::String InOurWords(int error, const juce::String& reason, const juce::File& file)
{
    const auto kind = KindOf(file);
    // mpg123 failing to find a frame is reported as a file that "does not exist".
    if (kind == "MP3" || reason.contains("does not exist or is not a regular file"))
        return kind == "MP3" ? juce::String("an MP3 file whose audio cannot be decoded")
                             : juce::String("its audio cannot be decoded");
    if (kind.isEmpty())
        return {};
    switch (error)
    {
    case SF_ERR_UNSUPPORTED_ENCODING:
        return "a " + kind + " file in an encoding this program does not read";
    case SF_ERR_SYSTEM:
        return "it cannot be read";
    default:
        return "a " + kind + " file whose header is damaged";
    }
}

juce::String NameOf(int formatCode)
{
    if ((formatCode & SF_FORMAT_SUBMASK) == SF_FORMAT_MPEG_LAYER_III)
        return "MP3";
    if ((formatCode & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS)
        return "Opus";
    if ((formatCode & SF_FORMAT_TYPEMASK) == SF_FORMAT_W64)
        return "Wave64";
    SF_FORMAT_INFO info{};
    info.format = formatCode & SF_FORMAT_TYPEMASK;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof(info)) == 0 && info.extension != nullptr)
        return juce::String(info.extension).toUpperCase();
    return "audio";
}
} // namespace

std::unique_ptr<SndfileReader> SndfileReader::Open(const juce::File& file, juce::String& problem, juce::int64 byteLimit,
                                                   const Patch& patch)
{
    auto source = std::make_unique<Source>();
    source->patch = patch;
    // Opened without waiting (a named pipe would wait for a writer), then held to a regular file: what the
    // path named may have changed since it was checked.
    source->descriptor = open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat what
    {
    };
    if (source->descriptor >= 0 && (fstat(source->descriptor, &what) != 0 || !S_ISREG(what.st_mode)))
    {
        problem = "is not a regular file: audio is read from regular files only";
        return nullptr;
    }
    if (source->descriptor >= 0)
        fcntl(source->descriptor, F_SETFL, fcntl(source->descriptor, F_GETFL) & ~O_NONBLOCK);
    const auto identity = source->descriptor >= 0 ? FileIdentity::OfDescriptor(source->descriptor) : std::nullopt;
    if (!identity)
    {
        problem = "it cannot be opened for reading";
        return nullptr;
    }
    source->length = byteLimit >= 0 ? std::min<sf_count_t>(byteLimit, identity->size) : identity->size;
    SF_VIRTUAL_IO io{Source::Length, Source::Seek, Source::Read, Source::Write, Source::Tell};
    SF_INFO info{};
    SNDFILE* handle = sf_open_virtual(&io, SFM_READ, &info, source.get());
    if (handle == nullptr)
    {
        problem = InOurWords(sf_error(nullptr), sf_strerror(nullptr), file);
        return nullptr;
    }
    auto reader =
        std::unique_ptr<SndfileReader>(new SndfileReader(std::move(source), reinterpret_cast<sf_private_tag*>(handle),
                                                         info.channels, info.frames, info.samplerate, info.format));
    reader->opened = *identity;
    return reader;
}

bool SndfileReader::ContentChanged() const
{
    const auto now = FileIdentity::OfDescriptor(source->descriptor);
    return !now || !now->SameContentAs(opened);
}

std::optional<juce::int64> SndfileReader::FirstUnreadable() const
{
    if (firstUnreadable < 0)
        return std::nullopt;
    return firstUnreadable;
}

SndfileReader::SndfileReader(std::unique_ptr<Source> s, sf_private_tag* h, int channels, juce::int64 frames, int rate,
                             int formatCode)
    : juce::AudioFormatReader(nullptr, NameOf(formatCode))
    , source(std::move(s))
    , handle(h)
    , format(NameOf(formatCode))
    , floats(HoldsFloatsIn(formatCode))
    , checksFrames((formatCode & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC)
{
    sampleRate = rate;
    numChannels = (unsigned int) juce::jmax(0, channels);
    lengthInSamples = juce::jmax((juce::int64) 0, frames);
    bitsPerSample = BitsOf(formatCode);
    plainFrameBytes = PlainSampleBytes(formatCode) * (int) numChannels;
    usesFloatingPointData = true;
    interleaved.resize((size_t) framesPerRead * juce::jmax(1u, numChannels));
}

SndfileReader::~SndfileReader() { sf_close(reinterpret_cast<SNDFILE*>(handle)); }

bool SndfileReader::readSamples(int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                juce::int64 startSampleInFile, int numSamples)
{
    auto* file = reinterpret_cast<SNDFILE*>(handle);
    const int channels = (int) numChannels;
    bool ok = true;
    if (startSampleInFile != position)
    {
        if (sf_seek(file, startSampleInFile, SEEK_SET) < 0)
        {
            ok = false;
            if (firstUnreadable < 0 || startSampleInFile < firstUnreadable)
                firstUnreadable = startSampleInFile;
        }
        position = startSampleInFile;
    }
    int done = 0;
    while (done < numSamples)
    {
        const int wanted = std::min(framesPerRead, numSamples - done);
        auto got = ok ? (int) sf_readf_float(file, interleaved.data(), wanted) : 0;
        // FLAC's frames carry checksums: libFLAC puts silence where one fails and carries on, and says so only
        // through the error it leaves. What this read gave is not the file's: it is unreadable from here.
        if (checksFrames && got > 0 && sf_error(file) != SF_ERR_NO_ERROR)
            got = 0;
        for (int c = 0; c < numDestChannels; ++c)
        {
            auto* dest = reinterpret_cast<float*>(destChannels[c]);
            if (dest == nullptr)
                continue;
            dest += startOffsetInDestBuffer + done;
            // Channels the file does not have, the part past its end, or what could not be read: silence.
            const int copied = c < channels ? got : 0;
            for (int i = 0; i < copied; ++i)
                dest[i] = interleaved[(size_t) (i * channels + c)];
            std::fill(dest + copied, dest + wanted, 0.0f);
        }
        position += got;
        done += wanted;
        if (got < wanted)
        {
            ok = false; // the next read seeks again
            if (firstUnreadable < 0 || position < firstUnreadable)
                firstUnreadable = position;
        }
    }
    if (!ok)
        position = -1;
    return true;
}
