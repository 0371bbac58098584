#include "StationSettings.h"

namespace
{
// The keys of the settings file: what earlier versions wrote is read by the same names.
constexpr auto pluginStateKey = "pluginState";
constexpr auto tempoKey = "tempo";
constexpr auto timeSignatureKey = "timeSignature";
constexpr auto lastFileKey = "lastFile";
constexpr auto loopFileKey = "loopFile";
constexpr auto loopStartKey = "loopStart";
constexpr auto loopEndKey = "loopEnd";
constexpr auto loopingKey = "looping";
constexpr auto windowPositionKey = "windowPosition";
constexpr auto audioSetupKey = "audioSetup";
} // namespace

juce::MemoryBlock StationSettings::PluginState() const
{
    juce::MemoryBlock state;
    if (!state.fromBase64Encoding(settings.getValue(pluginStateKey)))
        state.reset();
    return state;
}

std::optional<double> StationSettings::Tempo() const { return MusicalTime::ParseTempo(settings.getValue(tempoKey)); }

std::optional<MusicalTime::TimeSignature> StationSettings::TimeSignature() const
{
    return MusicalTime::ParseTimeSignature(settings.getValue(timeSignatureKey));
}

juce::File StationSettings::LastFile() const
{
    const auto path = settings.getValue(lastFileKey);
    if (!juce::File::isAbsolutePath(path) || !juce::File(path).existsAsFile())
        return {};
    return juce::File(path);
}

std::optional<StationSettings::Loop> StationSettings::LoopOf(const juce::File& file) const
{
    if (settings.getValue(loopFileKey) != file.getFullPathName())
        return std::nullopt;
    return Loop{settings.getDoubleValue(loopStartKey), settings.getDoubleValue(loopEndKey),
                settings.getBoolValue(loopingKey)};
}

juce::String StationSettings::WindowPosition() const { return settings.getValue(windowPositionKey); }

std::unique_ptr<juce::XmlElement> StationSettings::AudioSetup() const { return settings.getXmlValue(audioSetupKey); }

void StationSettings::SetPluginState(const juce::MemoryBlock& state)
{
    settings.setValue(pluginStateKey, state.toBase64Encoding());
}

void StationSettings::SetTempo(double quarterNotesPerMinute)
{
    settings.setValue(tempoKey, MusicalTime::FormatTempo(quarterNotesPerMinute));
}

void StationSettings::SetTimeSignature(MusicalTime::TimeSignature signature)
{
    settings.setValue(timeSignatureKey, MusicalTime::FormatTimeSignature(signature));
}

void StationSettings::SetFile(const juce::File& file, const Loop& loop)
{
    settings.setValue(lastFileKey, file.getFullPathName());
    settings.setValue(loopFileKey, file.getFullPathName());
    settings.setValue(loopStartKey, loop.start);
    settings.setValue(loopEndKey, loop.end);
    settings.setValue(loopingKey, loop.on);
}

void StationSettings::SetWindowPosition(const juce::String& position)
{
    settings.setValue(windowPositionKey, position);
}

void StationSettings::SetAudioSetup(const juce::XmlElement& setup) { settings.setValue(audioSetupKey, &setup); }
