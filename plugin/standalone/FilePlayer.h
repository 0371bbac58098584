#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <optional>

/**
    The Standalone program's source of audio and of musical time: an audio file
    played from disk (read ahead on a thread of its own, resampled to the
    device's rate), optionally looped over a range, and the play head that
    tells the processor the player's tempo, time signature, position in quarter
    notes from the file's start, and whether it plays. Without a file (or with
    live input) the play head runs on its own at the player's tempo.

    The message thread opens files and moves the transport; the audio thread
    calls Next() and, from the processor, getPosition(). Only the audio thread
    writes the position the play head reports, so the two meet without a lock
    (JUCE's transport takes its own brief lock when a source is swapped).
*/
class FilePlayer : public juce::AudioPlayHead
{
public:
    /** `readAhead` false reads the file on the calling thread (for tests). */
    explicit FilePlayer(bool readAhead = true);
    ~FilePlayer() override;

    /** Opens a WAV, AIFF, FLAC or MP3 file; the message for the user if it cannot be read, in which
        case what was playing goes on playing. */
    std::optional<juce::String> Open(const juce::File& file);
    juce::File GetFile() const { return file; }
    bool HasFile() const { return fileLength > 0.0; }
    double GetLengthSeconds() const { return fileLength; }
    double GetFileSampleRate() const { return fileRate; }

    void Play();
    void Pause();
    bool IsPlaying() const { return playing.load(); }
    /** Moves to a time in the file; inside the loop while looping. */
    void Seek(double seconds);
    /** Where playback is, in seconds from the file's start (updated by the audio thread). */
    double GetPositionSeconds() const { return shownPosition.load(); }

    /** Loops over [start, end) in seconds of the file, while looping is on. */
    void SetLoopRange(double startSeconds, double endSeconds);
    void SetLooping(bool shouldLoop);
    bool IsLooping() const { return looping.load(); }
    double GetLoopStart() const { return loopStart.load(); }
    double GetLoopEnd() const { return loopEnd.load(); }

    void SetTempo(double quarterNotesPerMinute);
    double GetTempo() const { return tempo.load(); }
    void SetTimeSignature(int numerator, int denominator);
    int GetNumerator() const { return numerator.load(); }
    int GetDenominator() const { return denominator.load(); }

    /** Seconds of one bar at the current tempo and time signature. */
    double BarSeconds() const;
    /** Bar (from 1) and beat (from 1) at a time in the file. */
    std::pair<int, int> BarAndBeat(double seconds) const;

    // Audio thread.
    void PrepareToPlay(double deviceSampleRate, int maximumBlock);
    void ReleaseResources();
    /** The next `numSamples` of the file into the first two channels of `buffer` (silence when paused or
        without a file), and the position the play head reports for them. */
    void Next(juce::AudioBuffer<float>& buffer, int numSamples);
    /** Live input instead of the file: the play head moves on at the player's tempo. */
    void NextFreeRunning(int numSamples);

    juce::Optional<PositionInfo> getPosition() const override { return position; }

private:
    void Rebuild(double keepSeconds);
    /** The loop's length as the looping source has it: whole samples of the file. */
    double LoopSeconds() const;
    void Report(double seconds, bool moving, int numSamples);

    const bool useReadAhead;
    juce::AudioFormatManager formats;
    juce::TimeSliceThread readAheadThread{"Lumivex file reader"};
    juce::AudioTransportSource transport;
    std::unique_ptr<juce::AudioFormatReaderSource> source;
    juce::File file;
    double fileLength = 0.0, fileRate = 0.0;
    double deviceRate = 48000.0;
    int deviceBlock = 512;
    bool prepared = false;

    std::atomic<bool> playing{false}, looping{false};
    std::atomic<double> loopStart{0.0}, loopEnd{0.0}, tempo{120.0}, shownPosition{0.0};
    std::atomic<int> numerator{4}, denominator{4};
    // A seek asked for by the message thread, taken up by the next block (negative: none).
    std::atomic<double> requestedSeek{-1.0};
    // Where the sound is, counted on the audio thread from the last seek: the
    // transport's own read position runs a few samples ahead of what is heard.
    double heardSeconds = 0.0;
    // What the play head reports: written and read on the audio thread only.
    PositionInfo position;
    double freeRunningSeconds = 0.0;
    juce::int64 samplesPlayed = 0;
};
