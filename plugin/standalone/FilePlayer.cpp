/*
 * Plays an audio file, whole or as a repeating section, and reports a musical position for the
 * blocks it fills. Open, SetLooping and SetLoopRange lead to Rebuild, which gives the transport a
 * new reader chain and then seeks in it. Control calls leave values such as the tempo, the playing
 * flag and a requested seek, which Next picks up at its next block. Next keeps a clock in file
 * seconds: it reports the time at the block's start, then moves the clock on by the block's length
 * at the device rate.
 */
#include "FilePlayer.h"

#include <cmath>

namespace
{
// Read-ahead per source: a few seconds at most rates, so disk hiccups never reach the audio thread.
constexpr int readAheadSamples = 1 << 17;
} // namespace

FilePlayer::FilePlayer(bool readAhead) : useReadAhead(readAhead)
{
    formats.registerBasicFormats();
    if (useReadAhead)
        readAheadThread.startThread();
    position.setBpm(tempo.load());
    position.setTimeSignature(juce::AudioPlayHead::TimeSignature{4, 4});
    position.setPpqPosition(0.0);
    position.setTimeInSeconds(0.0);
    position.setTimeInSamples(0);
    position.setIsPlaying(false);
}

FilePlayer::~FilePlayer()
{
    // The transport uses the source without owning it and may read ahead on the thread, so it lets
    // go of both before the source is freed and the thread stops.
    transport.setSource(nullptr);
    source.reset();
    readAheadThread.stopThread(2000);
}

// Returns the error text, or nothing on success. The checks come before any member changes, so a
// refused file leaves the current one in place. If playback was running, the new file goes on
// playing from its start.
std::optional<juce::String> FilePlayer::Open(const juce::File& newFile)
{
    if (!newFile.existsAsFile())
        return "Cannot open " + newFile.getFileName() + ": there is no such file.";
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(newFile));
    if (reader == nullptr)
        return "Cannot open " + newFile.getFileName() +
               ": not an audio file this program reads "
               "(WAV, AIFF, FLAC, MP3).";
    if (reader->lengthInSamples <= 0 || reader->sampleRate <= 0.0 || reader->numChannels < 1)
        return "Cannot open " + newFile.getFileName() + ": it holds no audio.";

    file = newFile;
    fileRate = reader->sampleRate;
    fileLength = (double) reader->lengthInSamples / fileRate;
    loopStart = 0.0;
    loopEnd = fileLength;
    looping = false;
    Rebuild(0.0);
    return std::nullopt;
}

// A new source for the file: the whole file, or the loop range, looped.
void FilePlayer::Rebuild(double keepSeconds)
{
    if (!HasFile())
        return;
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr)
        return;
    const bool loop = looping.load();
    std::unique_ptr<juce::AudioFormatReaderSource> next;
    if (loop)
    {
        const auto start = (juce::int64)(loopStart.load() * fileRate);
        // LoopSeconds is a whole number of samples divided by the rate; rounding gets that number
        // back where cutting could lose one sample.
        const auto length = (juce::int64) std::llround(LoopSeconds() * fileRate);
        next = std::make_unique<juce::AudioFormatReaderSource>(
            new juce::AudioSubsectionReader(reader.release(), start, length, true), true);
    }
    else
        next = std::make_unique<juce::AudioFormatReaderSource>(reader.release(), true);
    next->setLooping(loop);

    const bool wasPlaying = playing.load();
    transport.stop();
    transport.setSource(next.get(), useReadAhead ? readAheadSamples : 0, useReadAhead ? &readAheadThread : nullptr,
                        fileRate, 2);
    // Frees the previous source, which the transport used until setSource above.
    source = std::move(next);
    if (prepared)
        transport.prepareToPlay(deviceBlock, deviceRate);
    Seek(keepSeconds);
    if (wasPlaying)
        transport.start();
}

void FilePlayer::Play()
{
    playing = true;
    transport.start();
}

void FilePlayer::Pause()
{
    playing = false;
    transport.stop();
}

void FilePlayer::Seek(double seconds)
{
    seconds = juce::jlimit(0.0, juce::jmax(0.0, fileLength), seconds);
    if (looping.load())
    {
        // A looped source counts from the loop's start: with a loop from 10 to 14 s, seeking to 12
        // sets the transport to 2, and seeking to 20 goes to 10.
        const double start = loopStart.load();
        if (seconds < start || seconds >= start + LoopSeconds())
            seconds = start;
        transport.setPosition(seconds - start);
    }
    else
        transport.setPosition(seconds);
    shownPosition = seconds;
    requestedSeek = seconds;
}

// The loop length cut to whole file samples, at least one, so that Next wraps its clock at the
// length the looped source has. At 44100 Hz, 0.50001 s becomes 22050 samples, or 0.5 s.
double FilePlayer::LoopSeconds() const
{
    const auto samples = (juce::int64)((loopEnd.load() - loopStart.load()) * fileRate);
    return (double) juce::jmax((juce::int64) 1, samples) / fileRate;
}

void FilePlayer::SetLoopRange(double startSeconds, double endSeconds)
{
    startSeconds = juce::jlimit(0.0, fileLength, startSeconds);
    endSeconds = juce::jlimit(0.0, fileLength, endSeconds);
    // Checked after clamping, so a range mostly past the file's end is also ignored and the old
    // one stays.
    if (endSeconds - startSeconds < 0.01)
        return;
    const double here = GetPositionSeconds();
    loopStart = startSeconds;
    loopEnd = endSeconds;
    if (looping.load())
        Rebuild(here);
}

void FilePlayer::SetLooping(bool shouldLoop)
{
    if (shouldLoop == looping.load())
        return;
    const double here = GetPositionSeconds();
    looping = shouldLoop;
    Rebuild(here);
}

void FilePlayer::SetTempo(double quarterNotesPerMinute)
{
    if (std::isfinite(quarterNotesPerMinute) && quarterNotesPerMinute > 0.0)
        tempo = juce::jlimit(1.0, 999.0, quarterNotesPerMinute);
}

void FilePlayer::SetTimeSignature(int newNumerator, int newDenominator)
{
    if (newNumerator >= 1 && newNumerator <= 64 && newDenominator >= 1 && newDenominator <= 64)
    {
        numerator = newNumerator;
        denominator = newDenominator;
    }
}

double FilePlayer::BarSeconds() const { return numerator.load() * (4.0 / denominator.load()) * 60.0 / tempo.load(); }

std::pair<int, int> FilePlayer::BarAndBeat(double seconds) const
{
    const double beatSeconds = (4.0 / denominator.load()) * 60.0 / tempo.load();
    // The small addition keeps a time on a beat from falling into the beat before through
    // rounding. In 4/4 at 120, 2.5 s is 5 whole beats, hence bar 2, beat 2.
    const auto beats = (juce::int64) std::floor(seconds / beatSeconds + 1e-9);
    return {(int) (beats / numerator.load()) + 1, (int) (beats % numerator.load()) + 1};
}

void FilePlayer::PrepareToPlay(double deviceSampleRate, int maximumBlock)
{
    deviceRate = deviceSampleRate > 0.0 ? deviceSampleRate : 48000.0;
    deviceBlock = juce::jmax(1, maximumBlock);
    transport.prepareToPlay(deviceBlock, deviceRate);
    prepared = true;
}

void FilePlayer::ReleaseResources()
{
    transport.releaseResources();
    prepared = false;
}

void FilePlayer::Report(double seconds, bool moving, int numSamples)
{
    const double bpm = tempo.load();
    position.setBpm(bpm);
    position.setTimeSignature(juce::AudioPlayHead::TimeSignature{numerator.load(), denominator.load()});
    // Derived from the current tempo alone, so a tempo change moves the musical position at once:
    // 3 s is quarter note 6 at 120 but 3 at 60.
    position.setPpqPosition(seconds * bpm / 60.0);
    position.setTimeInSeconds(seconds);
    position.setTimeInSamples((juce::int64) std::llround(seconds * deviceRate));
    position.setIsPlaying(moving);
    position.setIsLooping(looping.load());
    samplesPlayed += numSamples;
}

void FilePlayer::Next(juce::AudioBuffer<float>& buffer, int numSamples)
{
    // Takes the request and leaves -1, meaning none; Seek clamps to zero or more, so the two can't
    // be confused.
    const double seek = requestedSeek.exchange(-1.0);
    if (seek >= 0.0)
        heardSeconds = seek;
    const bool moving = playing.load() && HasFile() && source != nullptr;
    Report(heardSeconds, moving, numSamples);
    if (!moving)
    {
        buffer.clear(0, numSamples);
        return;
    }
    juce::AudioSourceChannelInfo info(&buffer, 0, numSamples);
    transport.getNextAudioBlock(info);

    // The file plays at its own speed whatever the device's rate.
    heardSeconds += numSamples / deviceRate;
    if (looping.load())
    {
        const double start = loopStart.load(), length = LoopSeconds();
        // The remainder keeps the overshoot, even for a block longer than the loop: with a loop
        // from 10 to 14 s, 14.25 becomes 10.25.
        if (heardSeconds >= start + length)
            heardSeconds = start + std::fmod(heardSeconds - start, length);
    }
    else if (heardSeconds >= fileLength)
    {
        heardSeconds = fileLength;
        playing = false;
        transport.stop();
    }
    shownPosition = heardSeconds;
}

// Reports a moving position from a separate clock without producing audio; the file's own position
// stays where it was.
void FilePlayer::NextFreeRunning(int numSamples)
{
    Report(freeRunningSeconds, true, numSamples);
    freeRunningSeconds += numSamples / deviceRate;
}
