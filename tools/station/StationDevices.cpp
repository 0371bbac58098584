#include "StationDevices.h"

namespace
{
constexpr int tickMilliseconds = 250;
// How long a device that should be running may go without a callback before it counts as gone.
constexpr juce::uint32 silenceToLoseMilliseconds = 4000;
} // namespace

StationDevices::StationDevices(ListeningStation& s)
    : station(s), lastCallbackSeenAt(juce::Time::getMillisecondCounter())
{
    devices.addAudioCallback(&station);
    startTimer(tickMilliseconds);
}

StationDevices::~StationDevices()
{
    stopTimer();
    devices.removeAudioCallback(&station);
    devices.closeAudioDevice();
}

void StationDevices::ApplyInputs(juce::AudioDeviceManager::AudioDeviceSetup& setup) const
{
    setup.useDefaultInputChannels = input;
    setup.inputChannels.clear();
    if (input)
        setup.inputChannels.setRange(0, 2, true);
    else
        setup.inputDeviceName = {};
    setup.useDefaultOutputChannels = true;
}

juce::String StationDevices::Open(const juce::XmlElement* saved)
{
    juce::AudioDeviceManager::AudioDeviceSetup preferred;
    preferred.bufferSize = ListeningStation::preferredPeriod;
    if (saved == nullptr)
    {
        // A JACK server that runs lists its devices; without one, the type lists none.
        for (auto* type : devices.getAvailableDeviceTypes())
            if (type->getTypeName() == "JACK")
            {
                type->scanForDevices();
                if (!type->getDeviceNames().isEmpty())
                    devices.setCurrentAudioDeviceType("JACK", false);
            }
    }
    auto error = devices.initialise(input ? 2 : 0, 2, saved, true, {}, &preferred);
    lastCallbackSeenAt = juce::Time::getMillisecondCounter();
    if (devices.getCurrentAudioDevice() != nullptr)
    {
        // A remembered setup may have held an input: the file needs none.
        auto setup = devices.getAudioDeviceSetup();
        ApplyInputs(setup);
        const auto changed = devices.setAudioDeviceSetup(setup, true);
        if (error.isEmpty())
            error = changed;
    }
    if (error.isEmpty() && devices.getCurrentAudioDevice() == nullptr)
        error = "none found";
    return error;
}

void StationDevices::UseInput(bool useInput)
{
    input = useInput;
    if (devices.getCurrentAudioDevice() == nullptr)
        return;
    auto setup = devices.getAudioDeviceSetup();
    ApplyInputs(setup);
    devices.setAudioDeviceSetup(setup, true);
}

void StationDevices::Lose(const juce::String& why)
{
    lost = true;
    retryTicks = 0;
    // What to open again. JUCE's own "last device" may be forgotten by then: its ALSA type drops a device
    // that left its list.
    lostType = devices.getCurrentAudioDeviceType();
    lostSetup = devices.getAudioDeviceSetup();
    station.Player().Pause();
    devices.closeAudioDevice();
    if (onChange)
        onChange(true, "The audio device is gone (" + why + "); playback stopped. Trying it again every second...");
}

void StationDevices::timerCallback()
{
    auto* device = devices.getCurrentAudioDevice();
    if (lost)
    {
        // Every fourth tick: once a second.
        if (++retryTicks % 4 != 0)
            return;
        // The device's type looks for its devices again: the one that went away may be listed again.
        for (auto* type : devices.getAvailableDeviceTypes())
            if (type->getTypeName() == lostType)
                type->scanForDevices();
        if (devices.getCurrentAudioDeviceType() != lostType)
            devices.setCurrentAudioDeviceType(lostType, false);
        auto setup = lostSetup;
        ApplyInputs(setup);
        devices.setAudioDeviceSetup(setup, true);
        device = devices.getCurrentAudioDevice();
        if (device != nullptr && device->isOpen() && device->isPlaying())
        {
            lost = false;
            seenCallbacks = station.GetCallbackCount();
            lastCallbackSeenAt = juce::Time::getMillisecondCounter();
            if (onChange)
                onChange(false, "The audio device is back (" + device->getName() + ").");
        }
        return;
    }

    if (device == nullptr)
        return;
    const auto count = station.GetCallbackCount();
    if (!device->isOpen())
    {
        // JUCE's JACK device closes itself when its server shuts down.
        lostName = device->getName();
        Lose(lostName + " closed");
        return;
    }
    if (!device->isPlaying())
    {
        // Started here and never stopped but for a failure: JUCE's ALSA device stops when a write fails,
        // as it does when the sound server behind ALSA's default device goes away.
        lostName = device->getName();
        Lose(lostName + " stopped");
        return;
    }
    const auto now = juce::Time::getMillisecondCounter();
    if (count != seenCallbacks)
    {
        seenCallbacks = count;
        lastCallbackSeenAt = now;
        return;
    }
    if (now - lastCallbackSeenAt >= silenceToLoseMilliseconds)
    {
        lostName = device->getName();
        Lose(lostName + " stopped calling back");
    }
}

std::optional<juce::String> StationDevices::FollowFileRate(juce::AudioDeviceManager& devices, double fileRate)
{
    auto* device = devices.getCurrentAudioDevice();
    if (device == nullptr || juce::exactlyEqual(device->getCurrentSampleRate(), fileRate) ||
        !device->getAvailableSampleRates().contains(fileRate))
        return std::nullopt;
    auto setup = devices.getAudioDeviceSetup();
    setup.sampleRate = fileRate;
    // The same time per period at a higher rate: a busy machine has as long to deliver each one.
    const int wanted = (int) std::lround(ListeningStation::preferredPeriod * fileRate / 48000.0);
    if (setup.bufferSize < wanted)
        for (const int size : device->getAvailableBufferSizes())
            if (size >= wanted)
            {
                setup.bufferSize = size;
                break;
            }
    const auto error = devices.setAudioDeviceSetup(setup, true);
    if (error.isEmpty())
        return std::nullopt;
    return "the device would not run at " + juce::String(fileRate, 0) + " Hz (" + error + "); the file is resampled";
}
