#pragma once

#include "FileIdentity.h"
#include "LoopRange.h"
#include "LoopStart.h"
#include "PlayClock.h"
#include "TransportFade.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class PlayerSource;

/**
    The Standalone program's source of audio: an audio file played from disk
    at the device's rate, optionally looped over a range. Each block tells
    the play clock (see PlayClock) where in the file it starts and whether
    it plays; the clock gives the effect the musical position on the file's
    grid. Without a file (or with live input) the clock runs on its own.

    Threads. The message thread opens files and asks for play, pause, seeks
    and loops; the device thread calls PrepareToPlay
    while the device is stopped; the audio thread calls Next (or
    NextFreeRunning). Each open file has a reading thread of
    its own that reads, resamples and queues the audio ahead of the device
    (a second and a half) in a FrameRing. Everything the audio thread touches
    is an atomic, the ring, or its own: it never waits, locks, allocates or
    makes a system call. A new file is built on the message thread and handed
    over whole through an atomic exchange; the one it replaces is deleted
    later on the message thread (CollectGarbage).

    Costs in the callback: a copy of the frames asked for, and per seek or
    loop turn a few atomic stores. A seek, a pause, a start, a jump into a new
    loop and a new file fade out and in over 5 ms (see TransportFade); a seek
    away from the loop's start also waits for the reading thread (a few
    milliseconds of silence, reported as not playing). The loop's start is
    ready in advance (see LoopStart), so every loop turn, and a jump into a
    loop, is seamless.

    The loop: while playback is inside it, it plays round. A seek outside it
    plays from there; the loop takes over when playback enters it. A loop set
    anew while playback is outside it takes playback into it.
*/
class FilePlayer
{
public:
    /** `readingThreads` false leaves the reading to Service(), called by the owner (tests do). */
    explicit FilePlayer(bool readingThreads = true);
    ~FilePlayer();

    // Message thread.

    /** Opens an audio file (see AudioFileOpening) from its start, playing on if the last one played. The
        message for the user if it cannot be read, in which case what was playing goes on playing. */
    std::optional<juce::String> Open(const juce::File& file);
    /** What Reload kept of where the player was. */
    struct Kept
    {
        bool place = false, loop = false;
    };
    /** The open file again, as it is on disk now (a new bounce written over it), from where playback is
        and with the loop, where the new file is long enough for them. The message if it cannot be read, in
        which case what was playing goes on playing. */
    std::optional<juce::String> Reload(Kept& kept);
    /** The open file as it was when opened, to compare with what is on disk now. */
    std::optional<FileIdentity> GetOpenedIdentity() const;
    /** Whether the open file was written over in place: reading stopped (see PlayerSource::ChangedOnDisk). */
    bool ChangedOnDisk() const;
    /** What the user should know about the open file ("file is truncated (N of M samples)"), or empty. */
    juce::String GetWarning() const;
    /** Why playback stopped on its own (the device changed its rate and the file could not be read
        again), or empty. Reading it clears it. */
    juce::String TakeProblem();
    juce::File GetFile() const;
    bool HasFile() const { return shown != nullptr; }
    double GetLengthSeconds() const;
    double GetFileSampleRate() const;
    /** The file's channels: the first two are played (a mono file in both). */
    int GetFileChannels() const;
    /** Whether the file is resampled to the device's rate (not played at its own). */
    bool IsResampled() const;
    double GetDeviceSampleRate() const { return deviceRate.load(); }

    /** Plays; at the end of the file, from the start (of the loop, while looping). */
    void Play();
    void Pause();
    bool IsPlaying() const { return playing.load(); }
    /** Moves to a time in the file (a loop set elsewhere takes over when playback enters it). */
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

    /** The musical time the blocks are reported to, and the effect's play head. */
    PlayClock& Clock() { return clock; }
    const PlayClock& Clock() const { return clock; }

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
        at the end, or without a file), with their position reported to the clock. */
    void Next(juce::AudioBuffer<float>& buffer, int numSamples);
    /** Live input instead of the file: the clock moves on by itself. */
    void NextFreeRunning(int numSamples);

private:
    std::unique_ptr<PlayerSource> MakeSource(const juce::File& file, juce::String* problem);
    void Publish(std::unique_ptr<PlayerSource> source);

    // Audio thread.
    bool ChangePending(const LoopRange::Range& range) const;
    void TakeChanges(const LoopRange::Range& range);
    void Adopt(PlayerSource* source);
    void StartFrom(double seconds, const LoopRange::Range& range);
    bool EnterLoopStart(const LoopRange::Range& range);
    int Fill(float* left, float* right, int frames, const LoopRange::Range& range);

    const bool useThreads;
    LoopRange loop;

    // Message thread: the newest source, which the audio thread is playing or about to take.
    PlayerSource* shown = nullptr;
    std::atomic<PlayerSource*> pending{nullptr};
    // Sources the audio thread has let go of, for the message thread to delete.
    std::array<std::atomic<PlayerSource*>, 4> retired{};
    std::atomic<double> deviceRate{48000.0};
    std::atomic<int> deviceBlock{512};
    // Set by the device thread when the file could not be opened again for a new rate.
    std::mutex problemLock;
    juce::String problem;
    std::atomic<bool> stale{false};

    std::atomic<bool> playing{false}, atEnd{false};
    std::atomic<double> shownPosition{0.0};
    // A seek asked for by the message thread, taken up by the next block (negative: none).
    std::atomic<double> requestedSeek{-1.0};
    std::atomic<juce::int64> underruns{0};

    // Audio thread only.
    PlayerSource* current = nullptr;
    std::uint32_t generation = 1;
    LoopRange::Range lastLoop;
    std::uint32_t seenLoopVersion = 0;
    double playSeconds = 0.0; // file position of the next frame
    double firstHeard = 0.0;  // file position of the block's first frame
    bool waiting = false;     // for the first chunk of the current generation
    bool insideLoop = false;  // playback entered the loop and plays round in it
    const LoopStart::Buffer* loopStartPlaying = nullptr;
    int loopStartOffset = 0;
    int chunkOffset = 0;
    TransportFade fade;
    PlayClock clock;
};
