/*
 * Decodes audio files through libsndfile into one float buffer per channel, as JUCE readers
 * deliver it. Open hands the libsndfile handle to the new reader, which owns it until the
 * destructor closes it. Reads share that handle, the interleaved buffer and the remembered
 * position, so two threads must not read from one reader at once.
 */
#include "SndfileReader.h"

#include <sndfile.h>

#include <algorithm>

namespace
{
constexpr int framesPerRead = 4096;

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

// The encoding is checked before the container, or Opus would be named after the Ogg file around
// it.
juce::String NameOf(int formatCode)
{
    if ((formatCode & SF_FORMAT_SUBMASK) == SF_FORMAT_MPEG_LAYER_III)
        return "MP3";
    if ((formatCode & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS)
        return "Opus";
    SF_FORMAT_INFO info{};
    info.format = formatCode & SF_FORMAT_TYPEMASK;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof(info)) == 0 && info.extension != nullptr)
        return juce::String(info.extension).toUpperCase();
    return "audio";
}
} // namespace

std::unique_ptr<SndfileReader> SndfileReader::Open(const juce::File& file, juce::String& problem)
{
    SF_INFO info{};
    SNDFILE* handle = sf_open(file.getFullPathName().toRawUTF8(), SFM_READ, &info);
    if (handle == nullptr)
    {
        problem = sf_strerror(nullptr);
        return nullptr;
    }
    return std::unique_ptr<SndfileReader>(new SndfileReader(reinterpret_cast<sf_private_tag*>(handle), info.channels,
                                                            info.frames, info.samplerate, info.format));
}

SndfileReader::SndfileReader(sf_private_tag* h, int channels, juce::int64 frames, int rate, int formatCode)
    : juce::AudioFormatReader(nullptr, NameOf(formatCode))
    , handle(h)
    , format(NameOf(formatCode))
    , floats(HoldsFloatsIn(formatCode))
{
    sampleRate = rate;
    numChannels = (unsigned int) juce::jmax(0, channels);
    lengthInSamples = juce::jmax((juce::int64) 0, frames);
    bitsPerSample = BitsOf(formatCode);
    // True for integer files too, since readSamples writes floats into the int buffers it is
    // given; floats records what the file itself holds.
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
    // A read that continues where the last one ended needs no seek.
    if (startSampleInFile != position)
    {
        if (sf_seek(file, startSampleInFile, SEEK_SET) < 0)
            ok = false;
        position = startSampleInFile;
    }
    int done = 0;
    while (done < numSamples)
    {
        // A request for 10000 frames is read as 4096, 4096 and 1808, so interleaved never has to
        // grow.
        const int wanted = std::min(framesPerRead, numSamples - done);
        // After a failed seek or a short read got is 0, and the loop goes on only to fill the
        // remaining frames with silence.
        const auto got = ok ? (int) sf_readf_float(file, interleaved.data(), wanted) : 0;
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
            ok = false; // the next read seeks again
    }
    if (!ok)
        position = -1;
    // Failed reads reach the caller as silence, not as false.
    return true;
}
