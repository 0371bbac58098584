#pragma once

#include "ListeningStation.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <optional>

/**
    The Standalone program's audio device: chosen, watched and brought back.

    - Without a remembered setup, a running JACK server (PipeWire's
      included) is preferred over ALSA: no second sound system in between.
    - With the file as the source, only the output is opened. Through
      ALSA's "default" device (PulseAudio) a duplex stream dropped out on a
      busy machine; live input opens the capture side when chosen.
    - A device that closes or stops (its server killed or crashed: JUCE's
      JACK device closes, its ALSA device stops when a write fails), or that
      stops calling back for four seconds, is gone: the player pauses, the
      window says so, and the device is tried again every second until it
      runs. A busy machine stalls a device for a second and more; that is not
      a loss.
      JUCE's JACK device closes itself when its server goes away; ALSA's
      keeps a stream that no longer plays.
*/
class StationDevices : private juce::Timer
{
public:
    explicit StationDevices(ListeningStation& station);
    ~StationDevices() override;

    /** Opens a device: `saved` (a setup the program remembered) if given and usable, else the preferred
        one. Returns what went wrong, or empty. */
    juce::String Open(const juce::XmlElement* saved);
    /** Whether the device's input is open (live input) or only its output (a file). */
    void UseInput(bool input);
    /** Whether the device went away and has not come back yet. */
    bool IsLost() const { return lost; }

    /** Called on the message thread when the device goes away or comes back, with what to tell the user. */
    std::function<void(bool lost, const juce::String& message)> onChange;

    juce::AudioDeviceManager& Manager() { return devices; }

    /** Asks `devices` for a file's own rate, if its device offers it and runs at another, so that the file
        plays as it is (the device restarts, and the station with it). The message if the device refused. */
    static std::optional<juce::String> FollowFileRate(juce::AudioDeviceManager& devices, double fileRate);

private:
    void timerCallback() override;
    void Lose(const juce::String& why);
    /** Output channels only, or input and output. */
    void ApplyInputs(juce::AudioDeviceManager::AudioDeviceSetup& setup) const;

    ListeningStation& station;
    juce::AudioDeviceManager devices;
    bool input = false, lost = false;
    std::uint64_t seenCallbacks = 0;
    juce::uint32 lastCallbackSeenAt = 0; // milliseconds
    int retryTicks = 0;
    juce::String lostName, lostType;
    juce::AudioDeviceManager::AudioDeviceSetup lostSetup;
};
