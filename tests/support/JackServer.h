#pragma once

#include "ChildProcessRun.h"

#include <memory>

namespace testsupport
{
/** A JACK server of the test's own, on the dummy backend: an audio device running in real time without
    a sound card. Programs find it by its name in JACK_DEFAULT_SERVER (see Environment). */
class JackServer
{
public:
    /** `purpose` names the server. JACK keeps a small table of servers that a killed server's entry
        stays in until a server of the same name starts, so each test keeps its own steady name. */
    explicit JackServer(const juce::String& purpose, int periodFrames = 512);
    ~JackServer();

    /** Whether jackd is installed; when it is, a server that does not start is a failure, not a skip. */
    static bool Installed();
    bool Running() const { return running; }
    /** What jackd printed: the reason when it did not start. */
    juce::String Output() const;
    /** Ends the server with SIGKILL, as a crash of the sound server would. */
    void Kill();
    /** Starts it again under the same name; false if it does not come up. */
    bool Restart();

    /** The environment that points JACK clients at this server. */
    juce::StringPairArray Environment() const;

    const juce::String name;

private:
    bool Start();

    const int period;
    std::unique_ptr<BackgroundProcess> server;
    bool running = false;
};
} // namespace testsupport
