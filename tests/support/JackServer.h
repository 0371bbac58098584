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
    explicit JackServer(int periodFrames = 512);
    ~JackServer();

    bool Running() const { return running; }
    /** Ends the server, as a crash of the sound server would. */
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
