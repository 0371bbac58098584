#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>
#include <vector>

namespace juce
{

/**
    The maker's float parameter: a normalised 0..1 value towards host and
    processor, with a plain range, a value translation for its display text,
    an optional list of modes, a per-call smoothing and a change detector.
*/
class AudioParameterFloatVornell : public AudioParameterFloat
{
public:
    enum ValueTranslation : int32
    {
        Linear = 0,
        Integer = 1,
        Percent = 2,
        Cubic = 3,
        Decibels10 = 4,
        Decibels18 = 5,
        Frequency = 6,
        Logarithmic = 7,
        Signed15 = 8,
        Octaves = 9,
        Modes = 10,
        Bipolar = 11,
        Ratio = 12,
        Duration = 13,
    };

    /** Continuous parameter; an empty suffix selects the translation's default unit. */
    AudioParameterFloatVornell(String parameterId, String name, float minimum, float maximum, float defaultValue,
                               ValueTranslation translation, std::string suffix);

    /** Parameter with named modes spread in equal steps over 0..1. */
    AudioParameterFloatVornell(String parameterId, String name, float minimum, float maximum, int defaultMode,
                               std::vector<std::string> modeNames, int numberOfModes);

    ~AudioParameterFloatVornell() override;

    void SetTextValueSuffix(std::string suffix);
    float ScaleNormalizedValue(float value) const;

    float GetNextSmoothedValue();
    float GetSmoothedValue();
    bool IsStillSmoothing() const;

    float GetDefaultVal() const { return defaultValue; }
    bool HasValueChanged();

    int GetMode() const;
    int GetMode(float value) const;
    int GetNumberOfModeStepsAllocated() const { return numberOfModeSteps; }
    void SetNumberOfModeStepsAllocated(int steps) { numberOfModeSteps = steps; }
    std::vector<std::string> GetModeNames() const { return modeNames; }

    /** Display text of a normalised value, in UTF-8. */
    std::string GetValueAsText(float value) const;
    /** A number of seconds in words, joining the first `count` parts. */
    std::string ShowDuration(double seconds, unsigned int count) const;

    /** Default unit text of a translation. */
    static std::string DefaultSuffix(ValueTranslation translation);

    int32 smoothingMode = 0;
    float smoothingTarget = 0.0f;
    float smoothedValue = 0.0f;
    float smoothingStep = 0.00003f;
    float smoothingGain = 0.0f;
    float smoothingDamping = 0.0f;
    ValueTranslation translation = Linear;
    float defaultValue = 0.0f;
    float lastCheckedValue = -1.0e20f;
    int32 numberOfModeSteps = 0;
    float minValue = 0.0f;
    float maxValue = 1.0f;
    std::vector<std::string> modeNames;
    bool smoothingStarted = false;
    String textValueSuffix;

private:
    static AudioParameterFloatAttributes MakeAttributes(AudioParameterFloatVornell* self);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AudioParameterFloatVornell)
};

} // namespace juce
