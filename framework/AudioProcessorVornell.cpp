#include "AudioProcessorVornell.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace juce
{

namespace
{
// Inputs are limited before an effect sees them. The left (or mono) channel's
// lower limit is -30, the right's -20: the effect's sound has always had that.
inline float LimitLeft(float x) noexcept { return x < -30.0f ? -30.0f : (x > 20.0f ? 20.0f : x); }
inline float LimitRight(float x) noexcept { return x < -20.0f ? -20.0f : (x > 20.0f ? 20.0f : x); }

// What we write has two tags (the declaration and "settings"); far more is not ours.
constexpr std::ptrdiff_t maximumStateTags = 256;

// Oversampling supports at most four two-times stages.
constexpr int maximumOversamplingStages = 4;

// Strict UTF-8 up to the first zero byte: every continuation byte is 10xxxxxx,
// no overlong forms, no surrogates, nothing above U+10FFFF. (The framework's
// own check accepts continuation bytes of any value.)
bool IsStrictUtf8(const uint8* text, size_t length)
{
    size_t i = 0;
    while (i < length && text[i] != 0)
    {
        const uint8 lead = text[i];
        size_t extra = 0;
        uint8 low = 0x80, high = 0xBF; // allowed range of the first continuation byte
        if (lead < 0x80)
            extra = 0;
        else if (lead >= 0xC2 && lead <= 0xDF)
            extra = 1;
        else if (lead >= 0xE0 && lead <= 0xEF)
        {
            extra = 2;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        }
        else if (lead >= 0xF0 && lead <= 0xF4)
        {
            extra = 3;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        }
        else
            return false;

        if (i + extra >= length && extra > 0)
            return false;
        for (size_t k = 1; k <= extra; ++k)
        {
            const uint8 c = text[i + k];
            if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF))
                return false;
        }
        i += extra + 1;
    }
    return true;
}

String CurrentUtcTimestamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    char text[32] = {};
    if (gmtime_r(&now, &utc) != nullptr)
        std::strftime(text, sizeof(text), "%FT%TZ", &utc);
    return String(text);
}
} // namespace

String AudioProcessorVornell::FormatStoredValue(float normalised)
{
    // Four decimals with a point whatever the host's C locale: printf would
    // write "0,3100" under a comma locale, which the XML reader takes as 0.
    char text[32] = {};
    const auto written = std::to_chars(text, text + sizeof(text) - 1, (double) normalised, std::chars_format::fixed, 4);
    return written.ec == std::errc() ? String(text, (size_t) (written.ptr - text)) : String("0.0000");
}

double AudioProcessorVornell::ParseStoredValue(const String& text)
{
    // Projects saved by a host running under a comma locale hold "0,3100".
    return (text.containsChar(',') && !text.containsChar('.') ? text.replaceCharacter(',', '.') : text)
        .getDoubleValue();
}

AudioProcessorVornell::AudioProcessorVornell(const BusesProperties& buses) : AudioProcessor(buses) {}

AudioProcessorVornell::~AudioProcessorVornell()
{
    if (listenersRegistered)
    {
        listenersRegistered = false;
        for (auto* parameter : getParameters())
            if (auto* withId = dynamic_cast<AudioProcessorParameterWithID*>(parameter))
                withId->removeListener(this);
    }
}

void AudioProcessorVornell::ProcessPerBuffer(AudioBuffer<float>&, int) {}

void AudioProcessorVornell::parameterValueChanged(int, float) { parametersChanged.store(true); }

void AudioProcessorVornell::parameterGestureChanged(int, bool) {}

void AudioProcessorVornell::prepareToPlay(double, int samplesPerBlock)
{
    maximumBlockSize = samplesPerBlock;
    parametersChanged.store(true);
    if (!listenersRegistered)
        RegisterListeners();
    // Building the oversampler allocates: here rather than in the first block call
    // when the effect asked for its factor before playback. (A factor changed while
    // playing is still built by the next block call.)
    if ((int) oversamplerFactor != oversamplingFactor)
        RefreshOversampler(jmax(1, getTotalNumOutputChannels()));
}

void AudioProcessorVornell::releaseResources() {}

void AudioProcessorVornell::RegisterListeners()
{
    if (listenersRegistered)
        return;
    listenersRegistered = true;
    for (auto* parameter : getParameters())
        if (auto* withId = dynamic_cast<AudioProcessorParameterWithID*>(parameter))
            withId->addListener(this);
}

// The frame offers oversampling to every effect built on it; Lumivex runs at factor 1 and never takes this path.
void AudioProcessorVornell::RefreshOversampler(int numChannels)
{
    oversamplerFactor = (float) oversamplingFactor;
    oversampler.reset();

    int stages = 0;
    for (int factor = oversamplingFactor; factor > 1; factor >>= 1)
        ++stages;
    stages = jmin(stages, maximumOversamplingStages);

    oversamplerChannels = jmax(1, numChannels);
    oversampler =
        std::make_unique<dsp::Oversampling<float>>((size_t) oversamplerChannels, (size_t) stages,
                                                   dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, false);
    oversampler->reset();
    // A host that announced no block size still gets a usable oversampler.
    maximumBlockSize = jmax((int64) 1, maximumBlockSize);
    oversampler->initProcessing((size_t) maximumBlockSize);
    setLatencySamples((int) oversampler->getLatencyInSamples());
}

void AudioProcessorVornell::processBlock(AudioBuffer<float>& buffer, MidiBuffer&)
{
    ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();

    if ((int) oversamplerFactor != oversamplingFactor)
        RefreshOversampler(channels);

    const int ins = getTotalNumInputChannels();
    const int outs = getTotalNumOutputChannels();
    for (int ch = ins; ch < jmin(outs, channels); ++ch)
        buffer.clear(ch, 0, n);

    if (!listenersRegistered)
        RegisterListeners();

    const int factor = jmax(1, oversamplingFactor);
    if (n <= 0 || channels < 1)
    {
        ProcessPerBuffer(buffer, 0);
        return;
    }

    const bool stereo = outs > 1 && channels > 1;

    if (factor == 1)
    {
        // Blocks longer than the hook's cap are handed over in pieces, so every
        // ProcessPerBuffer call is followed by exactly as many sample pairs as it announced.
        for (int start = 0; start < n; start += maximumHookBlock)
            ProcessDirect(buffer, stereo ? buffer.getWritePointer(1) : nullptr, start,
                          jmin(maximumHookBlock, n - start));
        return;
    }

    // The oversampler was prepared for maximumBlockSize samples; never hand it more at once.
    const int piece = (int) jmax((int64) 1, maximumBlockSize);
    for (int start = 0; start < n; start += piece)
        ProcessOversampled(buffer, stereo, start, jmin(piece, n - start));
}

void AudioProcessorVornell::ProcessDirect(AudioBuffer<float>& buffer, float* right, int start, int numSamples)
{
    if (start == 0 && numSamples == buffer.getNumSamples())
    {
        ProcessPerBuffer(buffer, numSamples);
    }
    else
    {
        AudioBuffer<float> piece(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, numSamples);
        ProcessPerBuffer(piece, numSamples);
    }
    ProcessSamples(buffer.getWritePointer(0) + start, right != nullptr ? right + start : nullptr, numSamples);
}

void AudioProcessorVornell::ProcessOversampled(AudioBuffer<float>& buffer, bool stereo, int start, int numSamples)
{
    const int m = jmin((int) ((float) numSamples * (float) oversamplingFactor), maximumHookBlock);
    if (start == 0 && numSamples == buffer.getNumSamples())
    {
        ProcessPerBuffer(buffer, m);
    }
    else
    {
        AudioBuffer<float> piece(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, numSamples);
        ProcessPerBuffer(piece, m);
    }

    const auto usableChannels = (size_t) jmin(buffer.getNumChannels(), oversamplerChannels);
    auto block = dsp::AudioBlock<float>(buffer)
                     .getSubBlock((size_t) start, (size_t) numSamples)
                     .getSubsetChannelBlock(0, usableChannels);
    auto up = oversampler->processSamplesUp(block);
    if (up.getNumSamples() > 0)
    {
        float* right = (stereo && up.getNumChannels() > 1) ? up.getChannelPointer(1) : nullptr;
        ProcessSamples(up.getChannelPointer(0), right, (int) up.getNumSamples());
    }
    oversampler->processSamplesDown(block);
}

void AudioProcessorVornell::ProcessSamples(float* left, float* right, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
    {
        StereoSample in;
        in.left = LimitLeft(left[i]);
        in.right = right != nullptr ? LimitRight(right[i]) : in.left;

        preCalculateCounter = (preCalculateCounter + 1) & (preCalculatePeriod - 1);
        if (preCalculateCounter == 0 || parametersChanged.load(std::memory_order_relaxed))
        {
            preCalculateCounter = 1;
            parametersChanged.store(false);
            PreCalculate();
        }

        const StereoSample out = ProcessPerSample(in);
        left[i] = out.left;
        if (right != nullptr)
            right[i] = out.right;
    }
}

// ---- Programs and saved state ------------------------------------------------

void AudioProcessorVornell::EnsureDefaultProgram()
{
    if (presets.empty())
        presets.push_back({"Default", {}});
}

int AudioProcessorVornell::getNumPrograms()
{
    EnsureDefaultProgram();
    return (int) presets.size();
}

int AudioProcessorVornell::getCurrentProgram() { return currentProgram; }

void AudioProcessorVornell::setCurrentProgram(int index)
{
    if (!isPositiveAndBelow(index, getNumPrograms()))
        return; // a host asking for a program that does not exist changes nothing

    currentProgram = index;
    if (parametersChanged.load())
        return;
    if (getNumPrograms() <= 1)
        return;
    if (index == lastLoadedProgram)
        return;
    lastLoadedProgram = index;

    const String text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <settings " + presets[(size_t) index].settingsText + " />";
    auto element = XmlDocument::parse(text);
    if (element == nullptr)
        return; // a program whose text does not parse is not applied

    copyXmlToBinary(*element, programStateBlock);
    setStateInformation(programStateBlock.getData(), (int) programStateBlock.getSize());
}

const String AudioProcessorVornell::getProgramName(int index)
{
    EnsureDefaultProgram();
    return isPositiveAndBelow(index, (int) presets.size()) ? presets[(size_t) index].name : String();
}

void AudioProcessorVornell::changeProgramName(int, const String&) { EnsureDefaultProgram(); }

String AudioProcessorVornell::HostPathTail(const String& hostPath)
{
    const String path = hostPath.replaceCharacter('\\', '/');

    // Split like successive getline calls with '/' as the delimiter.
    StringArray parts;
    int from = 0;
    while (from < path.length())
    {
        const int slash = path.indexOfChar(from, '/');
        if (slash < 0)
        {
            parts.add(path.substring(from));
            break;
        }
        parts.add(path.substring(from, slash));
        from = slash + 1;
    }

    const int k = parts.size();
    const int s = jmax(1, jmin(k / 2, k - 1));
    if (s >= k)
        return {};
    return parts.joinIntoString("/", s, k - s);
}

void AudioProcessorVornell::getStateInformation(MemoryBlock& destData)
{
    XmlElement settings("settings");

    rememberedAttributes["plugin"] = getName();
    rememberedAttributes["pluginversion"] = String(pluginVersion);
    rememberedAttributes["date_modified"] = CurrentUtcTimestamp();
    rememberedAttributes["daw"] = HostPathTail(File::getSpecialLocation(File::hostApplicationPath).getFullPathName());
    rememberedAttributes["samplerate"] = String((int64) getSampleRate());
    rememberedAttributes["username"] = SystemStats::getFullUserName();

    for (auto* parameter : getParameters())
    {
        if (auto* withId = dynamic_cast<AudioProcessorParameterWithID*>(parameter))
        {
            settings.setAttribute(withId->getParameterID(), FormatStoredValue(withId->getValue()));
            rememberedAttributes.erase(withId->getParameterID());
        }
    }

    for (const auto& [name, value] : rememberedAttributes)
        settings.setAttribute(name, value);

    copyXmlToBinary(settings, destData);
}

bool AudioProcessorVornell::IsReadableStateBlock(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 8)
        return false;
    // A block whose length field claims more text than it holds has been cut
    // short or damaged: restore nothing from it rather than part of it.
    const auto length = ByteOrder::littleEndianInt(addBytesToPointer(data, 4));
    if (length > (uint32) sizeInBytes - 8)
        return false;
    // The framework's XML parser can read past the end of text that is not
    // valid UTF-8, so such text is never handed to it.
    const auto* text = static_cast<const uint8*>(data) + 8;
    if (!IsStrictUtf8(text, length))
        return false;
    // Nor text with more tags than any state of ours has: the parser descends
    // recursively, and deeply nested damage would exhaust the stack.
    return std::count(text, text + length, (uint8) '<') <= maximumStateTags;
}

void AudioProcessorVornell::setStateInformation(const void* data, int sizeInBytes)
{
    std::unique_ptr<XmlElement> settings;
    if (IsReadableStateBlock(data, sizeInBytes))
        settings = getXmlFromBinary(data, sizeInBytes);

    if (settings != nullptr && settings->hasTagName("settings"))
    {
        for (auto* parameter : getParameters())
        {
            if (auto* withId = dynamic_cast<AudioProcessorParameterWithID*>(parameter))
            {
                const auto value =
                    settings->hasAttribute(withId->getParameterID())
                        ? (float) ParseStoredValue(settings->getStringAttribute(withId->getParameterID()))
                        : withId->getValue();
                withId->setValue(std::isnan(value) ? 0.0f : jlimit(0.0f, 1.0f, value));
            }
        }
        // An LV2 host's controls are its own ports: the plug-in can set them only through its open
        // editor, which sends every change it is told of to the host. Tell it of every restored
        // value. (A VST3 host reads all values back after a restore on its own; telling it would
        // look like the user's edits, so the other formats are left as they are.)
        if (wrapperType == wrapperType_LV2)
            for (auto* parameter : getParameters())
                parameter->sendValueChangedMessageToListeners(parameter->getValue());

        rememberedAttributes.clear();
        for (int i = 0; i < settings->getNumAttributes(); ++i)
        {
            const auto& name = settings->getAttributeName(i);
            const auto& value = settings->getAttributeValue(i);
            if (name.isNotEmpty() && value.isNotEmpty())
                rememberedAttributes[name] = value;
        }
    }

    parametersChanged.store(true);
}

} // namespace juce
