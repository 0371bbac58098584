/*
 * Keeps the tempo map and time signature of the open file, and hands each new pair to `apply`. A
 * worker thread computes the content key and the beat analysis and leaves them in fields guarded
 * by `lock`; Poll, called again and again on the message thread, takes them from there and updates
 * the grid and the status text. Grids from the analysis or from memory go through Use, which lays
 * the command line's values over them, while the user's changes go through Correct, which
 * remembers them. Once `usersOwn` is set, a finished analysis no longer replaces the grid.
 */
#include "FileGrid.h"

#include "MusicalTime.h"

#include <cmath>

// An invalid tempo becomes 120 and an invalid metre the default signature. `apply` is not called
// here, but first when a file opens.
FileGrid::FileGrid(GridMemory& m, Apply a, double tempo, MusicalTime::TimeSignature metre)
    : memory(m)
    , apply(std::move(a))
    , grid(TempoMap::Steady(MusicalTime::IsValidTempo(tempo) ? tempo : 120.0, 0.0))
    , signature(MusicalTime::IsValidTimeSignature(metre) ? metre : MusicalTime::TimeSignature{})
{
}

// The worker uses this object's members, and destroying a std::thread that is still joinable ends
// the program.
FileGrid::~FileGrid() { Stop(); }

void FileGrid::Stop()
{
    // The analysis sees this flag at its next progress report, so the join may wait until then.
    stop = true;
    if (worker.joinable())
        worker.join();
    // Lowered again after the join, or the next analysis would be told to stop at its first
    // report.
    stop = false;
    running = false;
}

void FileGrid::Open(const juce::File& file, Overrides given)
{
    overrides = given;
    StartWork(file, false);
}

void FileGrid::OpenAndWait(const juce::File& file, Overrides given)
{
    overrides = given;
    StartWork(file, true);
}

void FileGrid::StartWork(const juce::File& file, bool wait)
{
    // The old worker must have ended before anything is cleared, or it could still put the
    // previous file's results into the emptied fields.
    Stop();
    analysis.reset();
    reading = 0;
    key = {};
    keyTaken = false;
    usersOwn = false;
    taps.clear();
    {
        const std::lock_guard<std::mutex> guard(lock);
        foundKey.reset();
        foundAnalysis.reset();
        problem = {};
        workDone = false;
    }
    progress = 0.0;
    running = true;
    status = "Finding the beat...";
    // Until something is known: the tempo and signature in use, from the file's start (or what the command
    // line says).
    Use(TempoMap::Steady(grid.MeanTempo(), 0.0), signature, Source::none);
    if (wait)
    {
        // Runs on the calling thread. Work has set `workDone` when it returns, so a single Poll
        // takes both the key and the analysis.
        Work(file, false);
        Poll();
    }
    else
        worker = std::thread([this, file] { Work(file, false); });
}

void FileGrid::Reloaded(const juce::File& file)
{
    Stop();
    {
        const std::lock_guard<std::mutex> guard(lock);
        foundKey.reset();
        foundAnalysis.reset();
        problem = {};
        workDone = false;
    }
    // Lets Poll take the new content's key. `usersOwn` is left alone: if set, the present grid is
    // stored under that key, otherwise the key is looked up.
    keyTaken = false;
    running = true;
    worker = std::thread([this, file] { Work(file, true); });
}

void FileGrid::Work(juce::File file, bool keyOnly)
{
    // Computed before the lock is taken, so Poll need not wait while the file is read. It is
    // published ahead of the analysis so that a remembered grid can be used while the beat is
    // still being sought.
    auto found = GridMemory::ContentKey(file);
    {
        const std::lock_guard<std::mutex> guard(lock);
        foundKey = found;
        if (keyOnly)
        {
            workDone = true;
            return;
        }
    }
    juce::String why;
    auto result = BeatAnalysis::Run(
        file, overrides.signature,
        [this](double done)
        {
            progress = done;
            return !stop.load();
        },
        why, nullptr, true); // the player plays what a file cut short holds, and says so
    const std::lock_guard<std::mutex> guard(lock);
    foundAnalysis = std::move(result);
    problem = why;
    workDone = true;
}

std::optional<double> FileGrid::Progress() const
{
    if (!running)
        return std::nullopt;
    return progress.load();
}

bool FileGrid::Poll()
{
    if (!running)
        return false;
    std::optional<juce::String> newKey;
    std::optional<BeatAnalysis> newAnalysis;
    bool done = false;
    juce::String why;
    {
        const std::lock_guard<std::mutex> guard(lock);
        // `foundKey` stays set after it is read; `keyTaken` keeps later polls from handling it
        // again.
        if (!keyTaken && foundKey)
            newKey = foundKey;
        done = workDone;
        if (done)
            newAnalysis = std::move(foundAnalysis), why = problem;
    }
    bool changed = false;
    if (newKey)
    {
        keyTaken = true;
        key = *newKey;
        // A correction made before the key was known is remembered now; otherwise what was remembered is used.
        if (usersOwn)
            memory.Remember(key, grid, signature);
        else if (const auto remembered = memory.Recall(key))
        {
            // Set before the analysis ends, so that its result fills in the status but leaves the
            // remembered grid in place.
            usersOwn = true;
            Use(remembered->grid, remembered->signature.value_or(signature), Source::yours);
            changed = true;
        }
    }
    if (!done)
    {
        // Progress of 0.426 reads "43 %". Polls that round to the same percentage report no
        // change.
        const auto text = "Finding the beat: " + juce::String(juce::roundToInt(100.0 * progress.load())) + " %";
        changed = changed || text != status;
        status = text;
        return changed;
    }
    // `workDone` is the last thing the worker sets, so this join is short.
    if (worker.joinable())
        worker.join();
    running = false;
    // Read again after a new bounce: only the key was wanted; the beat found before stands.
    if (!newAnalysis && why.isEmpty() && analysis)
        return changed;
    analysis = std::move(newAnalysis);
    if (!analysis || !analysis->tempo)
    {
        // The grid is not touched: it remains the steady one set at opening, or the user's.
        status = why.isNotEmpty() ? why : juce::String("No beat found: the grid runs from the file's start.");
        return true;
    }
    const bool tagged = analysis->source == BeatAnalysis::Source::tag;
    const auto* found = Reading(0);
    status = (tagged ? "Tempo from the file's tag, " : "Found ") + juce::String(*analysis->tempo, 1) +
             " quarter notes per minute" +
             (found != nullptr ? " in " + MusicalTime::FormatTimeSignature(found->signature) + ", bar 1 at " +
                                     juce::String(found->firstDownbeat, 2) + " s"
                               : juce::String()) +
             (found == nullptr ? juce::String(".")
              : found->steady  ? ", steady: " + juce::String(found->steadiness) + "."
                               : ", moving: " + juce::String(found->steadiness) + ".");
    if (found != nullptr)
        for (const auto& [from, to] : found->beatless)
            status << " No beat from " << juce::String(from, 1) << " s to " << juce::String(to, 1) << " s.";
    // Comes after `analysis` is replaced, because Unsure and NextReadingName both read it.
    if (Unsure())
        status = "Unsure: check the grid" + (NextReadingName() ? " (N: " + *NextReadingName() + ")" : juce::String()) +
                 ". " + status;
    // Grid's argument says whether the map moves, so an analysis with no verdict on steadiness
    // gives a steady one.
    if (!usersOwn)
        if (const auto made = analysis->Grid(!analysis->Steady().value_or(true)))
            Use(*made, found != nullptr && !overrides.signature ? found->signature : signature,
                tagged ? Source::tag : Source::found);
    return true;
}

bool FileGrid::Unsure() const
{
    const auto* found = Reading(0);
    return found != nullptr && analysis->source == BeatAnalysis::Source::found && found->confidence < BeatFinding::sure;
}

// Index 0 is the main finding and index n is alternative n - 1: with two alternatives, 0 to 2 are
// valid and 3 gives null. The pointer leads into `analysis` and ends with it.
const BeatFinding* FileGrid::Reading(std::size_t index) const
{
    if (!analysis || !analysis->found)
        return nullptr;
    if (index == 0)
        return &*analysis->found;
    return index <= analysis->found->alternatives.size() ? &analysis->found->alternatives[index - 1] : nullptr;
}

std::optional<juce::String> FileGrid::NextReadingName() const
{
    if (Reading(1) == nullptr)
        return std::nullopt;
    const auto* next = Reading(reading + 1);
    return next == nullptr ? juce::String("the reading found first") : juce::String(next->reading);
}

void FileGrid::NextReading()
{
    if (Reading(1) == nullptr)
        return;
    // With two alternatives the index runs 0, 1, 2, 0.
    reading = Reading(reading + 1) != nullptr ? reading + 1 : 0;
    const auto* chosen = Reading(reading);
    const auto map =
        reading == 0 ? analysis->Grid(!chosen->steady) : analysis->AlternativeGrid(reading - 1, !chosen->steady);
    if (map)
        Correct(*map, chosen->signature);
}

TempoMap FileGrid::WithOverrides(TempoMap map) const
{
    // Example: a map with its origin at 0.4 s, tempo 100 and downbeat 1.0 s given, becomes a
    // steady 100 from 0.4 s, then shifts by 0.6 s.
    if (overrides.tempo)
        map = TempoMap::Steady(*overrides.tempo, map.Origin());
    if (overrides.downbeat)
        map = map.Shifted(*overrides.downbeat - map.Origin());
    return map;
}

void FileGrid::Use(const TempoMap& map, MusicalTime::TimeSignature metre, Source from)
{
    const bool overridden = overrides.tempo || overrides.downbeat || overrides.signature;
    grid = WithOverrides(map);
    signature = overrides.signature.value_or(metre);
    // A single value from the command line marks the whole grid as the user's.
    source = overridden ? Source::yours : from;
    apply(grid, signature);
}

void FileGrid::Correct(const TempoMap& map, MusicalTime::TimeSignature metre)
{
    // Beyond the tempo limits a correction is refused.
    if (!MusicalTime::IsValidTempo(map.SlowestTempo()) || !MusicalTime::IsValidTempo(map.FastestTempo()))
        return;
    // The user's own grid from now on: the command line's values are part of it, not applied again.
    overrides = {};
    usersOwn = true;
    grid = map;
    signature = metre;
    source = Source::yours;
    apply(grid, signature);
    memory.Remember(key, grid, signature);
}

juce::String FileGrid::Describe() const
{
    // Indexed by Source, so the order must match the enum's.
    static const char* const sources[] = {"", " (found)", " (tag)", " (yours)"};
    return juce::String(grid.MeanTempo(), 1) + sources[(int) source];
}

bool FileGrid::SetTempo(double quarterNotesPerMinute)
{
    if (!MusicalTime::IsValidTempo(quarterNotesPerMinute))
        return false;
    Correct(TempoMap::Steady(quarterNotesPerMinute, grid.Origin()));
    return true;
}

void FileGrid::Tap(double seconds)
{
    // A tap no later than the last one also starts afresh, which keeps the time span below above
    // zero.
    if (!taps.empty() && (seconds - taps.back() > 2.0 || seconds <= taps.back()))
        taps.clear();
    taps.push_back(seconds);
    // The last eight taps at most: a tempo that follows the hand without the jitter of one tap.
    if (taps.size() > 8)
        taps.erase(taps.begin());
    // Taps at 0, 0.5 and 1.0 s make two intervals in one second: 60 * 2 / 1.0 = 120.
    if (taps.size() >= 2)
        SetTempo(60.0 * (double) (taps.size() - 1) / (taps.back() - taps.front()));
}

void FileGrid::Halve() { Correct(grid.Scaled(0.5)); }
void FileGrid::Double() { Correct(grid.Scaled(2.0)); }
void FileGrid::Nudge(double seconds) { Correct(grid.Shifted(seconds)); }
// The map counts in quarter notes: two beats in 6/8 are 3 quarters.
void FileGrid::NudgeBeats(int beats) { Correct(grid.Relabelled(beats * QuartersPerBeat())); }

void FileGrid::BarOneAt(double seconds)
{
    // The nearest counted beat (a dotted quarter in 6/8) moves there and becomes bar 1's first.
    const double nearest = std::round(grid.BeatAt(seconds) / QuartersPerBeat()) * QuartersPerBeat();
    // At a steady 120 from 0 s in 6/8, 1.1 s is quarter 2.2; the nearest beat is quarter 1.5, at
    // 0.75 s. The grid shifts by 0.35 s and that beat becomes the origin.
    Correct(grid.Shifted(seconds - grid.SecondsAt(nearest)).Relabelled(nearest));
}

void FileGrid::SetSignature(MusicalTime::TimeSignature metre)
{
    // Choosing the signature already in use is no correction; otherwise it would turn a found grid
    // into the user's.
    if (MusicalTime::IsValidTimeSignature(metre) && !(metre == signature))
        Correct(grid, metre);
}

void FileGrid::SetMoving(bool moving)
{
    if (!analysis)
        return;
    const auto* chosen = Reading(reading);
    // Built anew from the analysis for the reading in use, so earlier nudges or typed tempos do
    // not carry over.
    const auto made = reading == 0 ? analysis->Grid(moving) : analysis->AlternativeGrid(reading - 1, moving);
    if (made && chosen != nullptr)
        Correct(*made, chosen->signature);
    else if (made)
        Correct(*made);
}
