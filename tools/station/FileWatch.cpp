/*
 * Compares the file's identity on disk with the opened one at each poll, and counts the quiet time
 * from the poll that first saw the latest change.
 */
#include "FileWatch.h"

void FileWatch::Watch(const juce::File& file, const FileIdentity& identity)
{
    path = file;
    opened = identity;
    lastSeen = identity;
    watching = true;
    told = State::same;
}

std::optional<FileWatch::State> FileWatch::Changed(double now)
{
    const auto state = Poll(now);
    if (state == told && state != State::settled)
        return std::nullopt;
    told = state;
    return state;
}

FileWatch::State FileWatch::Poll(double now)
{
    if (!watching)
        return State::same;
    const auto seen = FileIdentity::Of(path);
    if (!seen)
    {
        // Forgotten, so a different file appearing here later restarts the quiet time.
        lastSeen.reset();
        return State::gone;
    }
    if (*seen == opened)
    {
        lastSeen = seen;
        return State::same;
    }
    // Written to (or replaced) since the last look: it must rest before it is read.
    if (!lastSeen || *seen != *lastSeen)
    {
        lastSeen = seen;
        lastChange = now;
    }
    // A change first seen at 10.0 is changing at 10.5 and settled from 11.0.
    return now - lastChange >= quietSeconds ? State::settled : State::changing;
}
