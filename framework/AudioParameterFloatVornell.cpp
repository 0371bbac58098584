/*
 * Keeps a parameter's host-facing value normalised to 0..1 and converts it on demand, to a scaled
 * value, a mode index or display text. Smoothing runs beside it: each GetNextSmoothedValue call
 * reads the current value as its target and moves smoothedValue towards it, so the speed depends
 * on how often it is called. IsStillSmoothing compares the target and position which those calls
 * leave behind. HasValueChanged keeps its own last-seen value, independent of the smoothing.
 */
#include "AudioParameterFloatVornell.h"

#include <cmath>

namespace juce
{

namespace
{
// Spreads the modes evenly over 0..1: mode 1 of 3 gives 1 / 2 = 0.5. A single mode would divide by
// zero, so it gives 0.
float ModesDefault(int defaultMode, int numberOfModes)
{
    return numberOfModes > 1 ? (float) defaultMode / (float) (numberOfModes - 1) : 0.0f;
}
} // namespace

AudioParameterFloatAttributes AudioParameterFloatVornell::MakeAttributes(AudioParameterFloatVornell* self)
{
    // The lambda keeps a raw pointer handed over before the derived members are constructed, so it
    // must not be called until construction is complete.
    return AudioParameterFloatAttributes().withStringFromValueFunction(
        [self](float value, int) { return String::fromUTF8(self->GetValueAsText(value).c_str()); });
}

// The default is already normalised; minimum and maximum affect scaling, not the range given to
// the base class.
AudioParameterFloatVornell::AudioParameterFloatVornell(String parameterId, String parameterName, float minimum,
                                                       float maximum, float defaultVal,
                                                       ValueTranslation valueTranslation, std::string suffix)
    : AudioParameterFloat(ParameterID(parameterId, 0), parameterName, NormalisableRange<float>(0.0f, 1.0f), defaultVal,
                          MakeAttributes(this))
    , translation(valueTranslation)
    , minValue(minimum)
    , maxValue(maximum)
{
    SetTextValueSuffix(suffix.empty() ? DefaultSuffix(valueTranslation) : suffix);
    setValueNotifyingHost(defaultVal);
    defaultValue = defaultVal;
}

AudioParameterFloatVornell::AudioParameterFloatVornell(String parameterId, String parameterName, float minimum,
                                                       float maximum, int defaultMode, std::vector<std::string> names,
                                                       int numberOfModes)
    : AudioParameterFloat(ParameterID(parameterId, 0), parameterName, NormalisableRange<float>(0.0f, 1.0f),
                          ModesDefault(defaultMode, numberOfModes), MakeAttributes(this))
    , translation(Modes)
    , numberOfModeSteps(numberOfModes)
    , minValue(minimum)
    , maxValue(maximum)
    , modeNames(std::move(names))
{
    const float normalisedDefault = ModesDefault(defaultMode, numberOfModes);
    setValueNotifyingHost(normalisedDefault);
    defaultValue = normalisedDefault;
}

AudioParameterFloatVornell::~AudioParameterFloatVornell() = default;

std::string AudioParameterFloatVornell::DefaultSuffix(ValueTranslation t)
{
    switch (t)
    {
    case Percent:
        return "%";
    case Decibels10:
    case Decibels18:
        return "dB";
    case Frequency:
        return "Hz";
    case Octaves:
        return "oct";
    case Ratio:
        return ":1";
    case Linear:
    case Integer:
    case Cubic:
    case Logarithmic:
    case Signed15:
    case Modes:
    case Bipolar:
    case Duration:
        return {};
    }
    return {};
}

void AudioParameterFloatVornell::SetTextValueSuffix(std::string suffix)
{
    textValueSuffix = String::fromUTF8(suffix.c_str());
}

float AudioParameterFloatVornell::ScaleNormalizedValue(float v) const
{
    if (translation == Frequency || translation == Logarithmic)
    {
        // Interpolates between the logarithms, so equal steps of v multiply the result equally: 20
        // to 20000 at v = 0.5 gives about 632. Both limits must be above zero.
        const float lnMin = logf(minValue);
        return expf(v * (logf(maxValue) - lnMin) + lnMin);
    }
    return (maxValue - minValue) * v + minValue;
}

float AudioParameterFloatVornell::GetNextSmoothedValue()
{
    smoothingStarted = true;
    smoothingTarget = get();

    if (smoothingMode == 3)
    {
        // In this mode smoothingStep holds the velocity carried between calls, not a fixed step.
        // From rest at 0 with target 1, gain 0.1 and damping 2, the value goes to 0.1, then 0.27.
        float velocity = smoothingStep;
        velocity = (smoothingTarget - (smoothedValue + smoothingDamping * velocity)) * smoothingGain + velocity;
        smoothedValue = smoothedValue + velocity;
        smoothingStep = velocity;
        return smoothedValue;
    }

    if (smoothingTarget > smoothedValue)
    {
        // Clamping to the target prevents overshoot. The default step needs about 33,000 calls to
        // cross 0..1.
        const float next = smoothedValue + smoothingStep;
        smoothedValue = next > smoothingTarget ? smoothingTarget : next;
    }
    else if (smoothingTarget < smoothedValue)
    {
        const float next = smoothedValue - smoothingStep;
        smoothedValue = next < smoothingTarget ? smoothingTarget : next;
    }
    return smoothedValue;
}

float AudioParameterFloatVornell::GetSmoothedValue()
{
    // Refreshes the target without advancing, so IsStillSmoothing can notice a new value.
    smoothingTarget = get();
    return smoothedValue;
}

bool AudioParameterFloatVornell::IsStillSmoothing() const
{
    // False until the first GetNextSmoothedValue call; after that, a gap up to 0.0003 counts as
    // settled.
    return smoothingStarted && std::abs(smoothingTarget - smoothedValue) > 0.0003f;
}

bool AudioParameterFloatVornell::HasValueChanged()
{
    const float current = get();
    if (exactlyEqual(current, lastCheckedValue))
        return false;
    // Reporting a change consumes it, so a second caller would miss it. The initial value lies far
    // outside 0..1, which makes the first call return true.
    lastCheckedValue = current;
    return true;
}

int AudioParameterFloatVornell::GetMode() const { return GetMode(get()); }

int AudioParameterFloatVornell::GetMode(float v) const
{
    if (translation != Modes || numberOfModeSteps <= 1)
        return 0;
    // Reverses ModesDefault by rounding to the nearest mode: with 3 modes, 0.7 becomes 1.4 and
    // selects mode 1.
    return (int) roundf((float) (numberOfModeSteps - 1) * v);
}

} // namespace juce
