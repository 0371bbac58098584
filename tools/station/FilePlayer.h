#pragma once

#include "FrameRing.h"
#include "MusicalTime.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>

class PlayerSource;

/**
    The Standalone program's source of audio and of musical time: an audio file
    played from disk at the device's rate, optionally looped over a range, and
    the play head that tells the processor the player's tempo, time signature,
    position in quarter notes from the file's start, and whether it plays.
    Without a file (or with live input) the play head runs on its own at the
    player's tempo.

    Threads. The message thread opens files and asks for play, pause, seeks,
    loops, tempo and time signature; the device thread calls PrepareToPlay
    while the device is stopped; the audio thread calls Next (or
    NextFreeRunning) and getPosition. Each open file has a reading thread of
    its own that reads, resamples and queues the audio ahead of the device
    (about half a second) in a FrameRing. Everything the audio thread touches
    is an atomic, the ring, or its own: it never waits, locks, allocates or
    makes a system call. A new file is built on the message thread and handed
    over whole through an atomic exchange; the one it replaces is deleted
    later on the message thread (CollectGarbage).

    Costs in the callback: a copy of the frames asked for, and per seek or
    loop turn a few atomic stores. A seek away from the loop's start waits for
    the reading thread (a few milliseconds of silence, reported as not
    playing); the loop's start is ready in advance (the first quarter second
    after it, in a second buffer), so every loop turn, and a jump into a loop,
    is seamless.
*/
class FilePlayer : public juce::AudioPlayHead
{
public:
    /** `readingThreads` false leaves the reading to Service(), called by the owner (tests do). */
    explicit FilePlayer(bool readingThreads = true);
    ~FilePlayer() override;

    // Message thread.

    /** Opens a WAV, AIFF, FLAC or MP3 file from its start, playing on if the last one played. The message
        for the user if it cannot be read, in which case what was playing goes on playing. */
    std::optional<juce::String> Open(const juce::File& file);
    /** What the user should know about the open file ("file is truncated (N of M samples)"), or empty. */
    juce::String GetWarning() const;
    juce::File GetFile() const;
    bool HasFile() const { return shown != nullptr; }
    double GetLengthSeconds() const;
    double GetFileSampleRate() const;
    /** Whether the file is resampled to the device's rate (not played at its own). */
    bool IsResampled() const;
    double GetDeviceSampleRate() const { return deviceRate.load(); }

    /** Plays; at the end of the file, from the start (of the loop, while looping). */
    void Play();
    void Pause();
    bool IsPlaying() const { return playing.load(); }
    /** Moves to a time in the file; to the loop's start if that is outside the loop, while looping. */
    void Seek(double seconds);
    /** Where playback is, in seconds from the file's start (updated by the audio thread). */
    double GetPositionSeconds() const { return shownPosition.load(); }
    /** Whether playback stopped at the end of the file. */
    bool IsAtEnd() const { return atEnd.load(); }

    /** Loops over [start, end) in seconds of the file, while looping is on. Ranges under 10 ms are ignored. */
    void SetLoopRange(double startSeconds, double endSeconds);
    void SetLooping(bool shouldLoop);
    bool IsLooping() const { return loop.Read().on; }
    double GetLoopStart() const { return loop.Read().start; }
    double GetLoopEnd() const { return loop.Read().end; }

    /** Within MusicalTime's limits; anything else is ignored. */
    void SetTempo(double quarterNotesPerMinute);
    double GetTempo() const { return tempo.load(); }
    void SetTimeSignature(MusicalTime::TimeSignature signature);
    MusicalTime::TimeSignature GetTimeSignature() const { return {numerator.load(), denominator.load()}; }

    /** Seconds of one bar at the current tempo and time signature. */
    double BarSeconds() const;
    /** Bar (from 1) and beat (from 1) at a time in the file. */
    std::pair<int, int> BarAndBeat(double seconds) const;

    /** Deletes the sources the audio thread has let go of. Call now and then (the window's timer does). */
    void CollectGarbage();
    /** Blocks in which the reading thread had nothing ready although the player was playing. */
    juce::int64 GetUnderruns() const { return underruns.load(); }

    /** Without reading threads: reads ahead until the open file's queue is full. */
    void Service();

    // Device thread, while the device is stopped.
    void PrepareToPlay(double deviceSampleRate, int maximumBlock);
    void ReleaseResources() {}

    // Audio thread.

    /** The next `numSamples` of the file into the first two channels of `buffer` (silence when paused,
        at the end, or without a file), and the position the play head reports for them. */
    void Next(juce::AudioBuffer<float>& buffer, int numSamples);
    /** Live input instead of the file: the play head moves on at the player's tempo. */
    void NextFreeRunning(int numSamples);

    juce::Optional<PositionInfo> getPosition() const override { return position; }

    /** The loop as the message thread last set it, read by the other threads without a lock. */
    class LoopState
    {
    public:
        struct Range
        {
            double start = 0.0, end = 0.0;
            bool on = false;
            std::uint32_t version = 0;
        };
        /** Message thread only. */
        void Write(double start, double end, bool on);
        /** Any thread: a consistent copy (retries while a write is under way). */
        Range Read() const;

    private:
        // Odd while a write is under way.
        std::atomic<std::uint32_t> sequence{0};
        std::atomic<double> startSeconds{0.0}, endSeconds{0.0};
        std::atomic<bool> looping{false};
    };

private:
    std::unique_ptr<PlayerSource> MakeSource(const juce::File& file, juce::String* problem);
    void Publish(std::unique_ptr<PlayerSource> source);

    // Audio thread.
    void Adopt(PlayerSource* source);
    void StartFrom(double seconds);
    bool EnterPrime(const LoopState::Range& range);
    void Report(double seconds, bool moving);
    int Fill(float* left, float* right, int frames, const LoopState::Range& range);

    const bool useThreads;
    juce::AudioFormatManager formats;
    LoopState loop;

    // Message thread: the newest source, which the audio thread is playing or about to take.
    PlayerSource* shown = nullptr;
    std::atomic<PlayerSource*> pending{nullptr};
    // Sources the audio thread has let go of, for the message thread to delete.
    std::array<std::atomic<PlayerSource*>, 4> retired{};
    std::atomic<double> deviceRate{48000.0};
    std::atomic<int> deviceBlock{512};

    std::atomic<bool> playing{false}, atEnd{false};
    std::atomic<double> tempo{120.0}, shownPosition{0.0};
    std::atomic<int> numerator{4}, denominator{4};
    // A seek asked for by the message thread, taken up by the next block (negative: none).
    std::atomic<double> requestedSeek{-1.0};
    std::atomic<juce::int64> underruns{0};

    // Audio thread only.
    PlayerSource* current = nullptr;
    std::uint32_t generation = 1;
    std::uint32_t seenLoopVersion = 0;
    double playSeconds = 0.0; // file position of the next frame
    double firstHeard = 0.0;  // file position of the block's first frame
    bool waiting = false;     // for the first chunk of the current generation
    int primeSlot = -1, primeOffset = 0;
    int chunkOffset = 0;
    PositionInfo position;
    double freeRunningSeconds = 0.0;
};
