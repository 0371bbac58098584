#include "FileGrid.h"

#include "MusicalTime.h"

#include <cmath>

FileGrid::FileGrid(GridMemory& m, std::function<void(const TempoMap&)> a, double tempo)
    : memory(m), apply(std::move(a)), grid(TempoMap::Steady(MusicalTime::IsValidTempo(tempo) ? tempo : 120.0, 0.0))
{
}

FileGrid::~FileGrid() { Stop(); }

void FileGrid::Stop()
{
    stop = true;
    if (worker.joinable())
        worker.join();
    stop = false;
    running = false;
}

void FileGrid::Open(const juce::File& file, int bars, Overrides given)
{
    overrides = given;
    StartWork(file, bars, false);
}

void FileGrid::OpenAndWait(const juce::File& file, int bars, Overrides given)
{
    overrides = given;
    StartWork(file, bars, true);
}

void FileGrid::StartWork(const juce::File& file, int bars, bool wait)
{
    Stop();
    beatsPerBar = bars;
    analysis.reset();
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
    // Until something is known: the tempo in use, from the file's start (or what the command line says).
    Use(TempoMap::Steady(grid.MeanTempo(), 0.0), Source::none);
    if (wait)
    {
        Work(file, beatsPerBar, false);
        Poll();
    }
    else
        worker = std::thread([this, file, bars] { Work(file, bars, false); });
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
    keyTaken = false;
    running = true;
    worker = std::thread([this, file] { Work(file, beatsPerBar, true); });
}

void FileGrid::Work(juce::File file, int bars, bool keyOnly)
{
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
    juce::ignoreUnused(bars);
    auto result = BeatAnalysis::Run(
        file, std::nullopt,
        [this](double done)
        {
            progress = done;
            return !stop.load();
        },
        why);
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
            memory.Remember(key, grid);
        else if (const auto remembered = memory.Recall(key))
        {
            usersOwn = true;
            Use(*remembered, Source::yours);
            changed = true;
        }
    }
    if (!done)
    {
        const auto text = "Finding the beat: " + juce::String(juce::roundToInt(100.0 * progress.load())) + " %";
        changed = changed || text != status;
        status = text;
        return changed;
    }
    if (worker.joinable())
        worker.join();
    running = false;
    // Read again after a new bounce: only the key was wanted; the beat found before stands.
    if (!newAnalysis && why.isEmpty() && analysis)
        return changed;
    analysis = std::move(newAnalysis);
    if (!analysis || !analysis->tempo)
    {
        status = why.isNotEmpty() ? why : juce::String("No beat found: the grid runs from the file's start.");
        return true;
    }
    const bool tagged = analysis->source == BeatAnalysis::Source::tag;
    status = (tagged ? "Tempo from the file's tag, " : "Found ") + juce::String(*analysis->tempo, 1) +
             " quarter notes per minute" +
             (analysis->FirstDownbeat() ? ", bar 1 at " + juce::String(*analysis->FirstDownbeat(), 2) + " s" : "") +
             (analysis->Steady().value_or(true) ? ", steady." : ", moving.");
    if (!usersOwn)
        if (const auto made = analysis->Grid(!analysis->Steady().value_or(true)))
            Use(*made, tagged ? Source::tag : Source::found);
    return true;
}

TempoMap FileGrid::WithOverrides(TempoMap map) const
{
    if (overrides.tempo)
        map = TempoMap::Steady(*overrides.tempo, map.Origin());
    if (overrides.downbeat)
        map = map.Shifted(*overrides.downbeat - map.Origin());
    return map;
}

void FileGrid::Use(const TempoMap& map, Source from)
{
    const bool overridden = overrides.tempo || overrides.downbeat;
    grid = WithOverrides(map);
    source = overridden ? Source::yours : from;
    apply(grid);
}

void FileGrid::Correct(const TempoMap& map)
{
    // Beyond the tempo limits a correction is refused.
    if (!MusicalTime::IsValidTempo(map.SlowestTempo()) || !MusicalTime::IsValidTempo(map.FastestTempo()))
        return;
    // The user's own grid from now on: the command line's values are part of it, not applied again.
    overrides = {};
    usersOwn = true;
    grid = map;
    source = Source::yours;
    apply(grid);
    memory.Remember(key, grid);
}

juce::String FileGrid::Describe() const
{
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
    if (!taps.empty() && (seconds - taps.back() > 2.0 || seconds <= taps.back()))
        taps.clear();
    taps.push_back(seconds);
    // The last eight taps at most: a tempo that follows the hand without the jitter of one tap.
    if (taps.size() > 8)
        taps.erase(taps.begin());
    if (taps.size() >= 2)
        SetTempo(60.0 * (double) (taps.size() - 1) / (taps.back() - taps.front()));
}

void FileGrid::Halve() { Correct(grid.Scaled(0.5)); }
void FileGrid::Double() { Correct(grid.Scaled(2.0)); }
void FileGrid::Nudge(double seconds) { Correct(grid.Shifted(seconds)); }
void FileGrid::NudgeBeats(int beats) { Correct(grid.Relabelled((double) beats)); }

void FileGrid::BarOneAt(double seconds)
{
    const double nearest = std::round(grid.BeatAt(seconds));
    Correct(grid.Shifted(seconds - grid.SecondsAt(nearest)).Relabelled(nearest));
}

void FileGrid::SetMoving(bool moving)
{
    if (!analysis)
        return;
    if (const auto made = analysis->Grid(moving))
        Correct(*made);
}
