#pragma once

#include "FileIdentity.h"

#include <juce_core/juce_core.h>

#include <optional>

/**
    Watches the path of the open file from the message thread (its modification time and identity, a few
    times a second; never from the audio thread): whether it is still the file opened, has gone (deleted
    or moved), is being written (a new bounce over it), or has been written and left alone long enough to
    be read again.
*/
class FileWatch
{
public:
    enum class State
    {
        same,     // the file that was opened, unchanged
        gone,     // nothing (readable) at the path
        changing, // another file or other content at the path, changed within the last `quietSeconds`
        settled   // another file or other content, unchanged for `quietSeconds`: time to read it again
    };

    /** Watches `file`, opened as `opened`. */
    void Watch(const juce::File& file, const FileIdentity& opened);
    void Stop() { watching = false; }
    /** The state at `nowSeconds` (any steady clock). */
    State Poll(double nowSeconds);
    /** The same, only when it differs from the one this last gave (and a settled file every time, as it is
        to be read): what the window says, once for each change. */
    std::optional<State> Changed(double nowSeconds);

    static constexpr double quietSeconds = 1.0;

private:
    juce::File path;
    FileIdentity opened;
    std::optional<FileIdentity> lastSeen;
    double lastChange = 0.0;
    bool watching = false;
    State told = State::same;
};
