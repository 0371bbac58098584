#pragma once

#include "FilePlayer.h"
#include "FileStream.h"
#include "FrameRing.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <atomic>
#include <memory>

/**
    One open file at one device rate, as the FilePlayer plays it: what is
    known of the file (fixed once built), the queue of audio ready for the
    device, the loop's start ready in advance, and the reading thread that
    fills both.

    The audio thread (the consumer) asks for audio through `Demand`: a new
    generation that starts at a position, optionally skipping the frames it
    already has from a loop-start buffer. The reading thread (the producer)
    follows the newest demand, fills the ring, and keeps a buffer of the first
    quarter second after the loop's start ready for the loop's current
    version. Two such buffers take turns, so one can be rebuilt (the loop
    moved) while the other is being played; `primeInUse` and `primeReady`
    keep them apart without a lock.
*/
class PlayerSource
{
public:
    PlayerSource(std::unique_ptr<juce::AudioFormatReader> reader, const juce::File& file, juce::int64 lengthInSamples,
                 juce::String warning, double deviceRate, int deviceBlock, const FilePlayer::LoopState& loop);
    ~PlayerSource();

    const juce::File file;
    const double fileRate;
    const juce::int64 lengthInSamples;
    const double lengthSeconds;
    const juce::String warning;
    const double deviceRate;

    struct Prime
    {
        std::vector<float> left, right;
        int frames = 0;
        double requestedSeconds = 0.0; // the loop start it was built for
        double firstSeconds = 0.0;     // the file position of its first frame (the start, on the file's grid)
    };

    // Consumer to producer: the newest demand. Position and skip are written before the generation.
    void Demand(std::uint32_t generation, double seconds, int skipFrames);

    FrameRing ring;
    std::array<Prime, 2> primes;
    // The loop version each prime was built for (0: none), and the one the consumer is playing (-1: none).
    std::array<std::atomic<std::uint32_t>, 2> primeReady{};
    std::atomic<int> primeInUse{-1};
    const int primeFrames;

    /** The producer's work: follow the demand, keep the loop's start ready, fill the ring. True if it did any. */
    bool Service();

    /** The demand a new source starts with: its reading begins before the audio thread takes it. */
    double initialSeconds = 0.0;

    void StartThread();
    bool Resamples() const { return main.Resamples(); }

private:
    class ReadingThread;

    void BuildPrime(const FilePlayer::LoopState::Range& range);

    std::unique_ptr<juce::AudioFormatReader> reader;
    const FilePlayer::LoopState& loop;
    std::atomic<std::uint32_t> demandGeneration{0};
    std::atomic<double> demandSeconds{0.0};
    std::atomic<int> demandSkip{0};

    // Producer only.
    FileStream main, primeStream;
    std::uint32_t producing = 0;
    bool mainEnded = false;
    std::uint32_t primedVersion = 0;
    std::unique_ptr<ReadingThread> thread;
};
