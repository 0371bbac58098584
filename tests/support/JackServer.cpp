#include "JackServer.h"

namespace testsupport
{
JackServer::JackServer(const juce::String& purpose, int periodFrames) : name("lumivex-" + purpose), period(periodFrames)
{
    Start();
}

JackServer::~JackServer()
{
    // A clean shutdown takes the server's entry out of JACK's table of servers.
    if (server != nullptr)
        server->Stop(5000);
}

bool JackServer::Installed() { return juce::File("/usr/bin/jackd").existsAsFile(); }

juce::String JackServer::Output() const { return server != nullptr ? server->Output() : juce::String(); }

bool JackServer::Start()
{
    if (!Installed())
        return false;
    server = std::make_unique<BackgroundProcess>(juce::StringArray{"/usr/bin/jackd", "-r", "-n", name, "-d", "dummy",
                                                                   "-r", "48000", "-p", juce::String(period)});
    for (int waited = 0; waited < 10000 && !running; waited += 200)
    {
        juce::Thread::sleep(200);
        running = RunProcess({"jack_lsp", "-s", name}, 5000).output.contains("system:playback_1");
    }
    return running;
}

void JackServer::Kill()
{
    if (server != nullptr)
    {
        // SIGKILL, not a shutdown: what a crashed or killed sound server leaves behind.
        server->Stop(0);
        server.reset();
    }
    running = false;
}

bool JackServer::Restart()
{
    Kill();
    return Start();
}

juce::StringPairArray JackServer::Environment() const
{
    juce::StringPairArray environment;
    environment.set("JACK_DEFAULT_SERVER", name);
    // No second server started behind the test's back when this one is gone.
    environment.set("JACK_NO_START_SERVER", "1");
    return environment;
}
} // namespace testsupport
