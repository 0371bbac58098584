#include "FilePlayer.h"

#include "AudioFileCheck.h"
#include "PlayerSource.h"

#include <algorithm>
#include <cmath>
#include <vector>

// ---- Loop state ---------------------------------------------------------------

void FilePlayer::LoopState::Write(double start, double end, bool on)
{
    const auto before = sequence.load(std::memory_order_relaxed);
    sequence.store(before + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    startSeconds.store(start, std::memory_order_relaxed);
    endSeconds.store(end, std::memory_order_relaxed);
    looping.store(on, std::memory_order_relaxed);
    sequence.store(before + 2, std::memory_order_release);
}

FilePlayer::LoopState::Range FilePlayer::LoopState::Read() const
{
    // A writer holds the sequence odd for three stores; the retry is over within them.
    for (;;)
    {
        const auto before = sequence.load(std::memory_order_acquire);
        Range range;
        range.start = startSeconds.load(std::memory_order_relaxed);
        range.end = endSeconds.load(std::memory_order_relaxed);
        range.on = looping.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if ((before & 1u) == 0 && sequence.load(std::memory_order_relaxed) == before)
        {
            range.version = before / 2;
            return range;
        }
    }
}

// ---- Message thread -------------------------------------------------------------

FilePlayer::FilePlayer(bool readingThreads) : useThreads(readingThreads)
{
    formats.registerBasicFormats();
    Report(0.0, false);
}

FilePlayer::~FilePlayer()
{
    // The audio thread has stopped: every source still held, each once.
    std::vector<PlayerSource*> held{pending.exchange(nullptr), current, shown};
    for (auto& slot : retired)
        held.push_back(slot.exchange(nullptr));
    std::sort(held.begin(), held.end());
    held.erase(std::unique(held.begin(), held.end()), held.end());
    for (auto* source : held)
        delete source;
}

std::unique_ptr<PlayerSource> FilePlayer::MakeSource(const juce::File& file, juce::String* problem)
{
    const auto name = file.getFileName();
    if (!file.existsAsFile())
    {
        *problem = "Cannot open " + name + ": there is no such file.";
        return nullptr;
    }
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr)
    {
        *problem = "Cannot open " + name + ": not an audio file this program reads (WAV, AIFF, FLAC, MP3).";
        return nullptr;
    }
    if (reader->lengthInSamples <= 0 || !(reader->sampleRate >= 1000.0 && reader->sampleRate <= 1.0e6) ||
        reader->numChannels < 1)
    {
        *problem = "Cannot open " + name + ": it holds no audio this program can play.";
        return nullptr;
    }

    // A file cut short plays what it holds, and says so.
    auto length = reader->lengthInSamples;
    juce::String warning;
    if (const auto extent = AudioFileCheck::WavSamples(file, *reader))
        if (extent->Truncated())
        {
            length = extent->present;
            warning = name + ": " + AudioFileCheck::TruncationMessage(*extent) + "; playing what it holds.";
        }
    if (length <= 0)
    {
        *problem = "Cannot open " + name + ": " + AudioFileCheck::TruncationMessage({0, reader->lengthInSamples}) + ".";
        return nullptr;
    }
    return std::make_unique<PlayerSource>(std::move(reader), file, length, warning, deviceRate.load(),
                                          deviceBlock.load(), loop);
}

void FilePlayer::Publish(std::unique_ptr<PlayerSource> source)
{
    CollectGarbage();
    source->Demand(1, source->initialSeconds, 0);
    if (useThreads)
        source->StartThread();
    shown = source.get();
    // One the audio thread never took is let go of the same way as one it played.
    if (auto* untaken = pending.exchange(source.release(), std::memory_order_acq_rel))
        for (auto& slot : retired)
        {
            PlayerSource* empty = nullptr;
            if (slot.compare_exchange_strong(empty, untaken))
                break;
        }
}

std::optional<juce::String> FilePlayer::Open(const juce::File& file)
{
    juce::String problem;
    auto source = MakeSource(file, &problem);
    if (source == nullptr)
        return problem;
    loop.Write(0.0, source->lengthSeconds, false);
    atEnd = false;
    shownPosition = 0.0;
    Publish(std::move(source));
    return std::nullopt;
}

void FilePlayer::CollectGarbage()
{
    for (auto& slot : retired)
        delete slot.exchange(nullptr, std::memory_order_acq_rel);
}

juce::String FilePlayer::GetWarning() const { return shown != nullptr ? shown->warning : juce::String(); }
juce::File FilePlayer::GetFile() const { return shown != nullptr ? shown->file : juce::File(); }
double FilePlayer::GetLengthSeconds() const { return shown != nullptr ? shown->lengthSeconds : 0.0; }
double FilePlayer::GetFileSampleRate() const { return shown != nullptr ? shown->fileRate : 0.0; }
bool FilePlayer::IsResampled() const { return shown != nullptr && shown->Resamples(); }

void FilePlayer::Play()
{
    if (shown == nullptr)
        return;
    if (atEnd.load() || GetPositionSeconds() >= GetLengthSeconds())
    {
        const auto range = loop.Read();
        Seek(range.on ? range.start : 0.0);
    }
    playing = true;
}

void FilePlayer::Pause() { playing = false; }

void FilePlayer::Seek(double seconds)
{
    if (shown == nullptr || !std::isfinite(seconds))
        return;
    const double rate = GetFileSampleRate();
    seconds = std::round(juce::jlimit(0.0, GetLengthSeconds(), seconds) * rate) / rate;
    const auto range = loop.Read();
    if (range.on && (seconds < range.start || seconds >= range.end))
        seconds = range.start;
    atEnd = false;
    shownPosition = seconds;
    requestedSeek = seconds;
}

void FilePlayer::SetLoopRange(double startSeconds, double endSeconds)
{
    if (!std::isfinite(startSeconds) || !std::isfinite(endSeconds))
        return;
    // On the file's samples, so that positions and the loop agree exactly.
    const double rate = GetFileSampleRate();
    startSeconds = std::round(juce::jlimit(0.0, GetLengthSeconds(), startSeconds) * rate) / rate;
    endSeconds = std::round(juce::jlimit(0.0, GetLengthSeconds(), endSeconds) * rate) / rate;
    if (endSeconds - startSeconds < 0.01)
        return;
    loop.Write(startSeconds, endSeconds, loop.Read().on);
}

void FilePlayer::SetLooping(bool shouldLoop)
{
    const auto range = loop.Read();
    if (shouldLoop != range.on && (!shouldLoop || HasFile()))
        loop.Write(range.start, range.end, shouldLoop);
}

void FilePlayer::SetTempo(double quarterNotesPerMinute)
{
    if (MusicalTime::IsValidTempo(quarterNotesPerMinute))
        tempo = quarterNotesPerMinute;
}

void FilePlayer::SetTimeSignature(MusicalTime::TimeSignature signature)
{
    if (MusicalTime::IsValidTimeSignature(signature))
    {
        numerator = signature.numerator;
        denominator = signature.denominator;
    }
}

double FilePlayer::BarSeconds() const { return numerator.load() * (4.0 / denominator.load()) * 60.0 / tempo.load(); }

std::pair<int, int> FilePlayer::BarAndBeat(double seconds) const
{
    const double beatSeconds = (4.0 / denominator.load()) * 60.0 / tempo.load();
    const auto beats = (juce::int64) std::floor(juce::jmax(0.0, seconds) / beatSeconds + 1e-9);
    return {(int) (beats / numerator.load()) + 1, (int) (beats % numerator.load()) + 1};
}

void FilePlayer::Service()
{
    if (shown != nullptr)
        shown->Service();
}

// ---- Device thread --------------------------------------------------------------

void FilePlayer::PrepareToPlay(double deviceSampleRate, int maximumBlock)
{
    const double rate = deviceSampleRate > 0.0 ? deviceSampleRate : 48000.0;
    const int block = juce::jmax(1, maximumBlock);
    const bool changed = !juce::exactlyEqual(rate, deviceRate.load()) || block > deviceBlock.load();
    deviceRate = rate;
    deviceBlock = block;
    // The open file again, for the new rate and block size, where playback was.
    if (changed && shown != nullptr)
    {
        juce::String problem;
        if (auto source = MakeSource(shown->file, &problem))
        {
            source->initialSeconds = GetPositionSeconds();
            Publish(std::move(source));
        }
    }
}

// ---- Audio thread -----------------------------------------------------------------

void FilePlayer::Adopt(PlayerSource* source)
{
    if (current != nullptr)
    {
        current->primeInUse.store(-1);
        bool kept = false;
        for (auto& slot : retired)
        {
            PlayerSource* empty = nullptr;
            if (slot.compare_exchange_strong(empty, current, std::memory_order_acq_rel))
            {
                kept = true;
                break;
            }
        }
        // The message thread empties the slots at every Open and timer tick: all four full cannot
        // happen; if it did, the old source would be left undeleted rather than freed here.
        jassert(kept);
        juce::ignoreUnused(kept);
    }
    current = source;
    generation = 1;
    playSeconds = source->initialSeconds;
    waiting = true;
    primeSlot = -1;
    primeOffset = 0;
    chunkOffset = 0;
}

bool FilePlayer::EnterPrime(const LoopState::Range& range)
{
    for (int slot = 0; slot < (int) current->primes.size(); ++slot)
    {
        if (current->primeReady[(size_t) slot].load() != range.version)
            continue;
        // Claim, then check it is still the one for this loop (see PlayerSource::BuildPrime).
        current->primeInUse.store(slot);
        if (current->primeReady[(size_t) slot].load() != range.version)
        {
            current->primeInUse.store(-1);
            continue;
        }
        const auto& prime = current->primes[(size_t) slot];
        primeSlot = slot;
        primeOffset = 0;
        ++generation;
        current->ring.DropAll();
        chunkOffset = 0;
        // The reading thread continues where the prime ends.
        current->Demand(generation, prime.requestedSeconds, prime.frames);
        playSeconds = prime.firstSeconds;
        waiting = false;
        atEnd = false;
        return true;
    }
    return false;
}

void FilePlayer::StartFrom(double seconds)
{
    const auto range = loop.Read();
    if (range.on && juce::exactlyEqual(seconds, range.start) && EnterPrime(range))
        return;
    if (primeSlot >= 0)
        current->primeInUse.store(-1);
    primeSlot = -1;
    ++generation;
    current->ring.DropAll();
    chunkOffset = 0;
    current->Demand(generation, seconds, 0);
    playSeconds = juce::jlimit(0.0, current->lengthSeconds, seconds);
    waiting = true;
    atEnd = false;
}

int FilePlayer::Fill(float* left, float* right, int frames, const LoopState::Range& range)
{
    const double rate = current->deviceRate;
    const double halfFrame = 0.5 / rate;
    int done = 0;
    while (done < frames)
    {
        int room = frames - done;
        if (range.on)
        {
            // Frames left before the loop's end: those whose position lies before it.
            const double before = std::ceil((range.end - playSeconds) * rate - 0.5);
            if (before <= 0.0)
            {
                if (EnterPrime(range))
                    continue;
                StartFrom(range.start); // the loop's start is not ready yet: wait for the reader
                break;
            }
            room = (int) juce::jmin((double) room, before);
        }

        if (primeSlot >= 0)
        {
            const auto& prime = current->primes[(size_t) primeSlot];
            const int n = juce::jmin(room, prime.frames - primeOffset);
            if (n <= 0)
            {
                // The prime is over: the ring holds what follows it.
                current->primeInUse.store(-1);
                primeSlot = -1;
                continue;
            }
            if (done == 0)
                firstHeard = prime.firstSeconds + primeOffset / rate;
            juce::FloatVectorOperations::copy(left + done, prime.left.data() + primeOffset, n);
            juce::FloatVectorOperations::copy(right + done, prime.right.data() + primeOffset, n);
            primeOffset += n;
            done += n;
            playSeconds = prime.firstSeconds + primeOffset / rate;
            continue;
        }

        const auto* chunk = current->ring.Front();
        if (chunk == nullptr)
        {
            if (!waiting)
                underruns.fetch_add(1, std::memory_order_relaxed);
            break;
        }
        if (chunk->generation != generation)
        {
            current->ring.Pop(); // from before a seek or a loop turn
            chunkOffset = 0;
            continue;
        }
        waiting = false;
        const int n = juce::jmin(room, chunk->frames - chunkOffset);
        if (n > 0)
        {
            if (done == 0)
                firstHeard = chunk->firstSeconds + chunkOffset / rate;
            juce::FloatVectorOperations::copy(left + done, chunk->left + chunkOffset, n);
            juce::FloatVectorOperations::copy(right + done, chunk->right + chunkOffset, n);
            chunkOffset += n;
            done += n;
            playSeconds = chunk->firstSeconds + chunkOffset / rate;
        }
        if (chunkOffset >= chunk->frames)
        {
            const bool endOfFile = chunk->endOfFile;
            current->ring.Pop();
            chunkOffset = 0;
            if (endOfFile && !(range.on && playSeconds >= range.end - halfFrame))
            {
                // The end of the file: stop here, without anything that waits.
                playSeconds = current->lengthSeconds;
                playing.store(false);
                atEnd.store(true);
                break;
            }
        }
    }
    return done;
}

void FilePlayer::Report(double seconds, bool moving)
{
    const double bpm = tempo.load();
    position.setBpm(bpm);
    position.setTimeSignature(juce::AudioPlayHead::TimeSignature{numerator.load(), denominator.load()});
    position.setPpqPosition(seconds * bpm / 60.0);
    position.setTimeInSeconds(seconds);
    position.setTimeInSamples((juce::int64) std::llround(seconds * deviceRate.load()));
    position.setIsPlaying(moving);
    position.setIsLooping(loop.Read().on);
}

void FilePlayer::Next(juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (auto* fresh = pending.exchange(nullptr, std::memory_order_acq_rel))
        Adopt(fresh);

    float* left = buffer.getWritePointer(0);
    float* right = buffer.getWritePointer(buffer.getNumChannels() > 1 ? 1 : 0);
    if (current == nullptr)
    {
        juce::FloatVectorOperations::clear(left, numSamples);
        juce::FloatVectorOperations::clear(right, numSamples);
        Report(0.0, false);
        return;
    }

    const auto range = loop.Read();
    const double seek = requestedSeek.exchange(-1.0);
    if (seek >= 0.0)
        StartFrom(seek);
    else if (range.version != seenLoopVersion && range.on && (playSeconds < range.start || playSeconds >= range.end))
        StartFrom(range.start); // a loop set elsewhere: into it
    seenLoopVersion = range.version;

    const int done = playing.load() ? Fill(left, right, numSamples, range) : 0;
    juce::FloatVectorOperations::clear(left + done, numSamples - done);
    juce::FloatVectorOperations::clear(right + done, numSamples - done);
    // Where the block's first frame is in the file; moving only if the block holds the file's audio.
    Report(done > 0 ? firstHeard : playSeconds, done > 0);
    shownPosition.store(playSeconds);
}

void FilePlayer::NextFreeRunning(int numSamples)
{
    Report(freeRunningSeconds, true);
    freeRunningSeconds += numSamples / deviceRate.load();
}
