#include "StationSettings.h"

#include "AudioFileOpening.h"
#include "NumberText.h"
#include "SavedFiles.h"

#include <cmath>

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

std::optional<juce::String> StationSettings::Check(const juce::File& file)
{
    // A settings file holds a few dozen values; two thousand entries is far more than any has.
    return SavedFiles::CheckXmlFile(file, {10 * 1024 * 1024, 16, 2000});
}

juce::MemoryBlock StationSettings::PluginState() const
{
    // JUCE's base64 text is "size.characters", and its reader allocates the size as it stands (a negative one
    // as 2^64 bytes, which ends the program): only a size of digits that its characters can hold is read.
    const auto text = settings.getValue(pluginStateKey);
    const auto size = text.upToFirstOccurrenceOf(".", false, false);
    const auto characters = text.length() - size.length() - 1;
    juce::MemoryBlock state;
    if (!text.containsChar('.') || size.isEmpty() || size.length() > 9 || !size.containsOnly("0123456789") ||
        size.getLargeIntValue() > (juce::int64) characters * 6 / 8 + 3 || !state.fromBase64Encoding(text))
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
    // Only a regular file is opened again: a named pipe would keep every start waiting.
    const auto path = settings.getValue(lastFileKey);
    if (!juce::File::isAbsolutePath(path) || AudioFileOpening::NotARegularFile(juce::File(path)))
        return {};
    return juce::File(path);
}

std::optional<StationSettings::Loop> StationSettings::LoopOf(const juce::File& file) const
{
    if (settings.getValue(loopFileKey) != file.getFullPathName())
        return std::nullopt;
    const auto start = NumberText::ParseNumber(settings.getValue(loopStartKey));
    const auto end = NumberText::ParseNumber(settings.getValue(loopEndKey));
    if (!start || !end || *start < 0.0 || *end <= *start)
        return std::nullopt;
    return Loop{*start, *end, settings.getBoolValue(loopingKey)};
}

juce::String StationSettings::WindowPosition() const { return settings.getValue(windowPositionKey); }

std::unique_ptr<juce::XmlElement> StationSettings::AudioSetup() const
{
    // Held to the same bounds as the file it sits in, before it is parsed.
    const auto text = settings.getValue(audioSetupKey);
    if (SavedFiles::CheckXml(text, {1024 * 1024, 8, 200}))
        return nullptr;
    return settings.getXmlValue(audioSetupKey);
}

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
