#include "PlayerSource.h"

#include <cmath>

namespace
{
// Audio queued ahead of the device: enough to ride out a slow disk or a machine busy with other
// work for a second (the reading thread may wait that long for a core, resampling at 96 kHz).
constexpr double queueSeconds = 1.5;
// The loop's start, ready in advance: far longer than the reading thread needs to continue after it.
constexpr double primeSeconds = 0.25;
// How long the reading thread sleeps when there is nothing to do. The audio thread never wakes it.
constexpr int idleMilliseconds = 2;

int Chunks(double deviceRate, int deviceBlock)
{
    const int forTime = (int) std::ceil(queueSeconds * deviceRate / FrameRing::chunkFrames);
    const int forBlocks = 4 * ((deviceBlock + FrameRing::chunkFrames - 1) / FrameRing::chunkFrames) + 4;
    return juce::jmax(forTime, forBlocks);
}
} // namespace

class PlayerSource::ReadingThread : public juce::Thread
{
public:
    explicit ReadingThread(PlayerSource& s) : juce::Thread("Lumivex file reader"), source(s) {}

    void run() override
    {
        while (!threadShouldExit())
            if (!source.Service())
                wait(idleMilliseconds);
    }

private:
    PlayerSource& source;
};

PlayerSource::PlayerSource(std::unique_ptr<SndfileReader> r, const juce::File& f, juce::int64 samples,
                           juce::String message, double rate, int block, const LoopRange& l)
    : file(f)
    , fileRate(r->sampleRate)
    , fileChannels((int) r->numChannels)
    , lengthInSamples(samples)
    , lengthSeconds((double) samples / r->sampleRate)
    , warning(std::move(message))
    , deviceRate(rate)
    , ring(Chunks(rate, block))
    , loopStart(juce::jmax((int) std::ceil(primeSeconds * rate), 2 * block))
    , reader(std::move(r))
    , loop(l)
    , main(*reader, samples, rate)
    , loopStartStream(*reader, samples, rate)
{
}

PlayerSource::~PlayerSource()
{
    if (thread != nullptr)
        thread->stopThread(5000);
}

void PlayerSource::StartThread()
{
    thread = std::make_unique<ReadingThread>(*this);
    // The device's callback lives on what this thread has read: on a busy machine an ordinary thread waited
    // seconds for a core. Real-time where the system allows it (below the device's own thread), else high.
    if (!thread->startRealtimeThread(juce::Thread::RealtimeOptions{}.withPriority(4)))
        thread->startThread(juce::Thread::Priority::high);
}

void PlayerSource::Demand(std::uint32_t generation, double seconds, int skipFrames)
{
    demandSeconds.store(seconds, std::memory_order_relaxed);
    demandSkip.store(skipFrames, std::memory_order_relaxed);
    demandGeneration.store(generation, std::memory_order_release);
}

bool PlayerSource::StillTheFileOpened()
{
    // Checked after each read: a change that any of it saw has changed the file's time by then.
    if (!changedOnDisk.load(std::memory_order_relaxed) && reader->ContentChanged())
        changedOnDisk.store(true, std::memory_order_release);
    return !changedOnDisk.load(std::memory_order_relaxed);
}

bool PlayerSource::Service()
{
    if (changedOnDisk.load(std::memory_order_relaxed))
        return false;
    bool worked = false;

    // A demand newer than what is being produced: start over there. (Position and skip may already
    // belong to an even newer demand; that one's generation then comes next, and the consumer drops
    // whatever this start gives.)
    const auto wanted = demandGeneration.load(std::memory_order_acquire);
    if (wanted != producing)
    {
        main.Start(demandSeconds.load(std::memory_order_relaxed));
        main.Skip(demandSkip.load(std::memory_order_relaxed));
        producing = wanted;
        mainEnded = false;
        worked = true;
    }

    const auto range = loop.Read();
    if (loopStart.NeedsBuilding(range))
    {
        loopStart.Build(range, loopStartStream, [this] { return StillTheFileOpened(); });
        worked = true;
    }

    while (!mainEnded && demandGeneration.load(std::memory_order_acquire) == producing)
    {
        auto* chunk = ring.BeginWrite();
        if (chunk == nullptr)
            break;
        chunk->generation = producing;
        chunk->firstSeconds = main.NextSeconds();
        chunk->frames = main.Render(chunk->left, chunk->right, FrameRing::chunkFrames);
        if (!StillTheFileOpened())
            return true;
        mainEnded = main.Finished();
        chunk->endOfFile = mainEnded;
        ring.CommitWrite();
        worked = true;
    }
    return worked;
}
