#include "FilePlayer.h"

#include "AudioFileOpening.h"
#include "PlayerSource.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// The length of the player's fades (see TransportFade).
constexpr double fadeSeconds = 0.005;
} // namespace

// ---- Message thread -------------------------------------------------------------

FilePlayer::FilePlayer(bool readingThreads) : useThreads(readingThreads)
{
    fade.SetLength((int) std::lround(fadeSeconds * deviceRate.load()));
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

std::unique_ptr<PlayerSource> FilePlayer::MakeSource(const juce::File& file, juce::String* why)
{
    auto opened = AudioFileOpening::Open(file);
    if (opened.reader == nullptr)
    {
        *why = "Cannot open " + opened.problem + ".";
        return nullptr;
    }
    // A file cut short plays what it holds, and says so.
    juce::String warning;
    if (const auto damage = opened.Damage())
        warning = file.getFullPathName() + ": " + *damage + "; playing what it holds.";
    if (opened.playable <= 0)
    {
        *why = "Cannot open " + file.getFullPathName() + ": " +
               AudioFileCheck::TruncationMessage(opened.extent.value_or(AudioFileCheck::Extent{})) + ".";
        return nullptr;
    }
    return std::make_unique<PlayerSource>(std::move(opened.reader), file, opened.playable, warning, deviceRate.load(),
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
    stale = false;
}

std::optional<juce::String> FilePlayer::Open(const juce::File& file)
{
    juce::String why;
    auto source = MakeSource(file, &why);
    if (source == nullptr)
        return why;
    loop.Write(0.0, source->lengthSeconds, false);
    atEnd = false;
    shownPosition = 0.0;
    Publish(std::move(source));
    return std::nullopt;
}

std::optional<juce::String> FilePlayer::Reload(Kept& kept)
{
    kept = {};
    if (shown == nullptr)
        return juce::String("Nothing to reload.");
    juce::String why;
    auto source = MakeSource(shown->file, &why);
    if (source == nullptr)
        return why;
    const double length = source->lengthSeconds, at = GetPositionSeconds();
    kept.place = at < length;
    source->initialSeconds = kept.place ? at : 0.0;
    const auto range = loop.Read();
    kept.loop = range.end <= length;
    if (!kept.loop)
        loop.Write(0.0, length, false);
    if (!kept.place)
        shownPosition = 0.0;
    atEnd = false;
    Publish(std::move(source));
    return std::nullopt;
}

std::optional<FileIdentity> FilePlayer::GetOpenedIdentity() const
{
    if (shown == nullptr)
        return std::nullopt;
    return shown->Opened();
}

bool FilePlayer::ChangedOnDisk() const { return shown != nullptr && shown->ChangedOnDisk(); }

juce::String FilePlayer::TakeProblem()
{
    const std::lock_guard<std::mutex> guard(problemLock);
    return std::exchange(problem, juce::String());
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
int FilePlayer::GetFileChannels() const { return shown != nullptr ? shown->fileChannels : 0; }
bool FilePlayer::IsResampled() const { return shown != nullptr && shown->Resamples(); }

void FilePlayer::Play()
{
    if (shown == nullptr || stale.load())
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
    // The device starts again from silence.
    fade.SetLength((int) std::lround(fadeSeconds * rate));
    fade.Reset();
    // The open file again, for the new rate and block size, where playback was.
    if (changed && shown != nullptr)
    {
        juce::String why;
        if (auto source = MakeSource(shown->file, &why))
        {
            source->initialSeconds = GetPositionSeconds();
            Publish(std::move(source));
        }
        else
        {
            // What plays was made for the old rate and would play at the wrong speed: stop, and say why.
            stale = true;
            playing = false;
            const std::lock_guard<std::mutex> guard(problemLock);
            problem = "Playback stopped: the device now runs at " + juce::String(rate, 0) + " Hz and " + why;
        }
    }
}

// ---- Audio thread -----------------------------------------------------------------

void FilePlayer::Adopt(PlayerSource* source)
{
    if (current != nullptr)
    {
        current->loopStart.Release();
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
    insideLoop = false;
    loopStartPlaying = nullptr;
    loopStartOffset = 0;
    chunkOffset = 0;
}

bool FilePlayer::EnterLoopStart(const LoopRange::Range& range)
{
    const auto* buffer = current->loopStart.Claim(range.version);
    if (buffer == nullptr)
        return false;
    loopStartPlaying = buffer;
    loopStartOffset = 0;
    ++generation;
    current->ring.DropAll();
    chunkOffset = 0;
    // The reading thread continues where the loop's start ends.
    current->Demand(generation, buffer->requestedSeconds, buffer->frames);
    playSeconds = buffer->firstSeconds;
    waiting = false;
    atEnd = false;
    insideLoop = true;
    return true;
}

void FilePlayer::StartFrom(double seconds, const LoopRange::Range& range)
{
    if (range.on && juce::exactlyEqual(seconds, range.start) && EnterLoopStart(range))
        return;
    if (loopStartPlaying != nullptr)
        current->loopStart.Release();
    loopStartPlaying = nullptr;
    ++generation;
    current->ring.DropAll();
    chunkOffset = 0;
    current->Demand(generation, seconds, 0);
    playSeconds = juce::jlimit(0.0, current->lengthSeconds, seconds);
    waiting = true;
    atEnd = false;
    insideLoop = range.on && playSeconds >= range.start && playSeconds < range.end;
}

bool FilePlayer::ChangePending(const LoopRange::Range& range) const
{
    if (pending.load(std::memory_order_relaxed) != nullptr || requestedSeek.load(std::memory_order_relaxed) >= 0.0)
        return true;
    // A loop set anew while playback is outside it: playback goes into it.
    return range.version != seenLoopVersion && range.on && current != nullptr &&
           (playSeconds < range.start || playSeconds >= range.end);
}

void FilePlayer::TakeChanges(const LoopRange::Range& range)
{
    if (auto* fresh = pending.exchange(nullptr, std::memory_order_acq_rel))
        Adopt(fresh);
    if (current == nullptr)
        return;
    const double seek = requestedSeek.exchange(-1.0);
    if (seek >= 0.0)
        StartFrom(seek, range);
    else if (range.version != seenLoopVersion && range.on && (playSeconds < range.start || playSeconds >= range.end))
        StartFrom(range.start, range);
    seenLoopVersion = range.version;
}

int FilePlayer::Fill(float* left, float* right, int frames, const LoopRange::Range& range)
{
    const double rate = current->deviceRate;
    const double halfFrame = 0.5 / rate;
    int done = 0;
    while (done < frames)
    {
        int room = frames - done;
        // The loop plays round once playback is in it; before it, playback goes on into it; after it
        // (a seek there, or a loop moved behind playback), on to the end.
        if (!range.on || playSeconds < range.start - halfFrame || playSeconds > range.end + halfFrame)
            insideLoop = false;
        else if (playSeconds < range.end - halfFrame)
            insideLoop = true;
        if (insideLoop)
        {
            // Frames left before the loop's end: those whose position lies before it.
            const double before = std::ceil((range.end - playSeconds) * rate - 0.5);
            if (before <= 0.0)
            {
                if (EnterLoopStart(range))
                    continue;
                StartFrom(range.start, range); // the loop's start is not ready yet: wait for the reader
                break;
            }
            room = (int) juce::jmin((double) room, before);
        }

        if (loopStartPlaying != nullptr)
        {
            const auto& buffer = *loopStartPlaying;
            const int n = juce::jmin(room, buffer.frames - loopStartOffset);
            if (n <= 0)
            {
                // The loop's start is over: the ring holds what follows it.
                current->loopStart.Release();
                loopStartPlaying = nullptr;
                continue;
            }
            if (done == 0)
                firstHeard = buffer.firstSeconds + loopStartOffset / rate;
            juce::FloatVectorOperations::copy(left + done, buffer.left.data() + loopStartOffset, n);
            juce::FloatVectorOperations::copy(right + done, buffer.right.data() + loopStartOffset, n);
            loopStartOffset += n;
            done += n;
            playSeconds = buffer.firstSeconds + loopStartOffset / rate;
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
            if (endOfFile && !(insideLoop && playSeconds >= range.end - halfFrame))
            {
                // The end of the file: stop here, without anything that waits; the file's own end needs no fade.
                playSeconds = current->lengthSeconds;
                playing.store(false);
                atEnd.store(true);
                break;
            }
        }
    }
    return done;
}

void FilePlayer::Next(juce::AudioBuffer<float>& buffer, int numSamples)
{
    float* left = buffer.getWritePointer(0);
    float* right = buffer.getWritePointer(buffer.getNumChannels() > 1 ? 1 : 0);
    // A loop being written this very moment is read at the next block; this one keeps the last.
    const auto range = loop.ReadWithoutWaiting(lastLoop);
    lastLoop = range;

    // Changes are taken up in silence: once what was playing has faded out.
    if (fade.Silent())
        TakeChanges(range);

    int done = 0;
    if (current != nullptr && !stale.load(std::memory_order_relaxed))
    {
        const bool shouldSound = playing.load() && !ChangePending(range);
        if (shouldSound || !fade.Silent())
        {
            done = Fill(left, right, fade.FramesToPlay(shouldSound, numSamples), range);
            fade.Apply(left, right, done, shouldSound);
            // A fade out with nothing left to play (the reading stopped: the file changed on disk) is silent
            // already; waiting for frames to fade would hold the change back for ever.
            if (!shouldSound && done == 0)
                fade.Reset();
            // The file's own end needs no fade: the next start begins from silence.
            if (atEnd.load(std::memory_order_relaxed))
                fade.Reset();
        }
    }
    else
        fade.Reset();
    juce::FloatVectorOperations::clear(left + done, numSamples - done);
    juce::FloatVectorOperations::clear(right + done, numSamples - done);
    // Where the block's first frame is in the file; moving only if the block holds the file's audio.
    clock.Report(done > 0 ? firstHeard : playSeconds, done > 0, range.on, deviceRate.load(std::memory_order_relaxed));
    shownPosition.store(playSeconds);
}

void FilePlayer::NextFreeRunning(int numSamples)
{
    clock.RunFree(numSamples, deviceRate.load(std::memory_order_relaxed));
}
