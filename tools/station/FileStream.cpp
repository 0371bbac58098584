#include "FileStream.h"

#include <soxr.h>

#include <cmath>
#include <numeric>

namespace
{
// Input frames read per step.
constexpr int inputBlock = 4096;
// The pre-roll covers the very high quality filter's reach on either side many times over.
constexpr juce::int64 minimumPreroll = 8192;

bool IsWhole(double rate) { return juce::exactlyEqual(rate, std::floor(rate)) && rate < 1e9; }
} // namespace

FileStream::FileStream(juce::AudioFormatReader& r, juce::int64 lengthInSamples, double rate)
    : reader(r), length(lengthInSamples), fileRate(r.sampleRate), deviceRate(rate)
{
    input.setSize(2, inputBlock);
    scratch.setSize(2, inputBlock);
    if (juce::exactlyEqual(fileRate, deviceRate))
        return;

    soxr_error_t error = nullptr;
    const auto io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const auto quality = soxr_quality_spec(SOXR_VHQ, 0);
    resampler = soxr_create(fileRate, deviceRate, 2, &error, &io, &quality, nullptr);
    jassert(error == nullptr && resampler != nullptr);

    // The pre-roll is a whole number of the ratio's periods where the rates allow it, so the
    // first frame kept falls exactly on the start sample; otherwise within half a device frame.
    prerollInput = minimumPreroll;
    prerollOutput = std::llround((double) minimumPreroll * deviceRate / fileRate);
    if (IsWhole(fileRate) && IsWhole(deviceRate))
    {
        const auto in = (juce::int64) fileRate, out = (juce::int64) deviceRate;
        const auto period = in / std::gcd(in, out);
        if (period <= minimumPreroll)
        {
            prerollInput = (minimumPreroll + period - 1) / period * period;
            prerollOutput = prerollInput / period * (out / std::gcd(in, out));
        }
    }
}

FileStream::~FileStream()
{
    if (resampler != nullptr)
        soxr_delete(resampler);
}

void FileStream::Start(double seconds)
{
    const auto startSample = juce::jlimit((juce::int64) 0, length, (juce::int64) std::llround(seconds * fileRate));
    startSeconds = (double) startSample / fileRate;
    produced = 0;
    // Output frames from the start sample up to the end of the file.
    total = (juce::int64) std::ceil((double) (length - startSample) * deviceRate / fileRate - 1e-9);
    inputOffset = inputLeft = 0;
    readPosition = startSample;
    if (resampler != nullptr)
    {
        soxr_clear(resampler);
        readPosition -= prerollInput;
        // The pre-roll's own output: computed, then dropped.
        auto drop = prerollOutput;
        while (drop > 0)
        {
            const int n = (int) juce::jmin<juce::int64>(drop, scratch.getNumSamples());
            drop -= Resample(scratch.getWritePointer(0), scratch.getWritePointer(1), n);
        }
    }
}

void FileStream::Skip(int frames)
{
    while (frames > 0 && !Finished())
    {
        const int n = juce::jmin(frames, scratch.getNumSamples());
        const int got = Render(scratch.getWritePointer(0), scratch.getWritePointer(1), n);
        if (got == 0)
            break;
        frames -= got;
    }
}

void FileStream::ReadInput(juce::int64 from, int frames)
{
    // Silence outside the part of the file that is there: before its start (pre-roll) and after its end.
    input.clear();
    const auto first = juce::jmax(from, (juce::int64) 0);
    const auto last = juce::jmin(from + frames, length);
    if (last > first)
        reader.read(&input, (int) (first - from), (int) (last - first), first, true, true);
}

int FileStream::Resample(float* left, float* right, int frames)
{
    int got = 0;
    while (got < frames)
    {
        if (inputLeft == 0)
        {
            ReadInput(readPosition, inputBlock);
            readPosition += inputBlock;
            inputOffset = 0;
            inputLeft = inputBlock;
        }
        const float* in[2] = {input.getReadPointer(0, inputOffset), input.getReadPointer(1, inputOffset)};
        float* out[2] = {left + got, right + got};
        size_t used = 0, made = 0;
        soxr_process(resampler, in, (size_t) inputLeft, &used, out, (size_t) (frames - got), &made);
        inputOffset += (int) used;
        inputLeft -= (int) used;
        got += (int) made;
    }
    return got;
}

int FileStream::Render(float* left, float* right, int frames)
{
    frames = (int) juce::jmin<juce::int64>(frames, total - produced);
    if (frames <= 0)
        return 0;
    if (resampler != nullptr)
        Resample(left, right, frames);
    else
    {
        // Equal rates: the file's own samples, read straight into the output.
        for (int done = 0; done < frames;)
        {
            const int n = juce::jmin(frames - done, inputBlock);
            ReadInput(readPosition, n);
            juce::FloatVectorOperations::copy(left + done, input.getReadPointer(0), n);
            juce::FloatVectorOperations::copy(right + done, input.getReadPointer(1), n);
            readPosition += n;
            done += n;
        }
    }
    produced += frames;
    return frames;
}
