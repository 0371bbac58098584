// Saved state: the "settings" element, its information attributes, and restore
// from anything a host may hand over.
#include "ChildProcessRun.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include <random>
#include <regex>

namespace
{
// Gives null when the framework does not recognise the block, so a caller has to check before
// using an element that may be absent.
std::unique_ptr<juce::XmlElement> Decode(const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary(block.getData(), (int) block.getSize());
}

// A block in the framework's layout around raw text bytes, valid or not.
juce::MemoryBlock RawBlock(const char* text, size_t size)
{
    juce::MemoryBlock block;
    // Both header words are stored little-endian on every machine. The length is whatever the
    // caller passes, and no terminating zero is added, so a test decides exactly which bytes
    // follow the header.
    const juce::uint32 header[2] = {juce::ByteOrder::swapIfBigEndian((juce::uint32) 0x21324356),
                                    juce::ByteOrder::swapIfBigEndian((juce::uint32) size)};
    block.append(header, sizeof(header));
    block.append(text, size);
    return block;
}

// The parse result is dereferenced unchecked, so the text must be well-formed XML. Broken text has
// to go through RawBlock instead.
juce::MemoryBlock Encode(const juce::String& xmlText)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(*juce::XmlDocument::parse(xmlText), block);
    return block;
}

// Values come normalised and in the order the parameters were added. The tests rely on that order:
// index 4 is "bloksize" and index 5 is "xfade".
std::vector<float> Values(juce::AudioProcessor& p)
{
    std::vector<float> values;
    for (auto* parameter : p.getParameters())
        values.push_back(parameter->getValue());
    return values;
}

// A list shorter than the parameter list leaves the remaining parameters alone; a longer one would
// index past the end.
void SetAll(juce::AudioProcessor& p, std::vector<float> values)
{
    for (size_t i = 0; i < values.size(); ++i)
        p.getParameters()[(int) i]->setValueNotifyingHost(values[i]);
}
} // namespace

TEST(State, RoundTripGivesEveryValueToFourDecimals)
{
    LumivexAudioProcessor a, b;
    // The last value has more decimals than the saved text keeps: 0.123456 is written as 0.1235,
    // and that is what the second processor gets back.
    SetAll(a, {1.0f, 0.0f, 1.0f, 1.0f, 0.25f, 0.123456f});
    juce::MemoryBlock block;
    a.getStateInformation(block);
    b.setStateInformation(block.getData(), (int) block.getSize());
    const auto restored = Values(b);
    const float expected[] = {1.0f, 0.0f, 1.0f, 1.0f, 0.25f, 0.1235f};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(restored[i], expected[i]) << i;
}

TEST(State, SavedElementHasParametersThenInformationInKeyOrder)
{
    LumivexAudioProcessor p;
    // The fraction tells truncation from rounding: the save must say 44100, where rounding would
    // give 44101.
    p.setRateAndBufferSizeDetails(44100.9, 256);
    // The extra attributes are out of order on purpose, and one has an empty value, so both
    // sorting and dropping can be seen in the next save.
    const auto restored = Encode("<settings noise=\"1\" zz=\"1\" aa=\"x\" empty=\"\"/>");
    p.setStateInformation(restored.getData(), (int) restored.getSize());
    juce::MemoryBlock block;
    p.getStateInformation(block);

    // The block is the framework's: magic number, length, text and a terminating zero.
    ASSERT_GE(block.getSize(), 9u);
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(block.getData()), 0x21324356u);
    // Nine bytes are not text: four of magic number, four of length and the terminating zero.
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(block.begin() + 4), (juce::uint32) block.getSize() - 9);

    auto xml = Decode(block);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "settings");
    juce::StringArray names;
    for (int i = 0; i < xml->getNumAttributes(); ++i)
        names.add(xml->getAttributeName(i));
    // The six parameters keep their own order. After them, restored extras and information
    // attributes form one sorted run, which is why "aa" comes before "date_modified" and "zz"
    // after "username".
    EXPECT_EQ(names.joinIntoString(","), "noise,speedh,speedq,speedblend,bloksize,xfade,aa,date_modified,daw,plugin,"
                                         "pluginversion,samplerate,username,zz");
    EXPECT_EQ(xml->getStringAttribute("noise"), "1.0000");
    // The restored element named neither this attribute nor "xfade", so both show the values a new
    // processor starts with.
    EXPECT_EQ(xml->getStringAttribute("bloksize"), "0.7500");
    EXPECT_EQ(xml->getStringAttribute("xfade"), "0.3100");
    EXPECT_EQ(xml->getStringAttribute("plugin"), "Vornell Lumivex");
    EXPECT_EQ(xml->getStringAttribute("pluginversion"), "326");
    EXPECT_EQ(xml->getStringAttribute("samplerate"), "44100");
    EXPECT_EQ(xml->getStringAttribute("username"), juce::SystemStats::getFullUserName());
    EXPECT_TRUE(std::regex_match(xml->getStringAttribute("date_modified").toStdString(),
                                 std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z")));
    EXPECT_FALSE(xml->hasAttribute("empty"));
}

TEST(State, RestoreReadsEachAttributeWithItsRule)
{
    struct Case
    {
        const char* value;
        float expected;
    };
    // Numbers are limited to 0..1, so 1.7 gives 1 and -0.2 gives 0. Text without a number and
    // "nan" both give 0, while 1e999, too large for a double, ends at the upper limit.
    const Case cases[] = {
        {"0.4", 0.4f}, {"1.7", 1.0f}, {"-0.2", 0.0f}, {"abc", 0.0f}, {"1e999", 1.0f}, {"nan", 0.0f},
    };
    for (const auto& c : cases)
    {
        LumivexAudioProcessor p;
        // 0.9 is away from the starting value of 0.31, so a restore that reset missing attributes
        // to their defaults would be noticed.
        p.fadeOffsetParameter->setValueNotifyingHost(0.9f);
        const auto block = Encode(juce::String("<settings bloksize=\"") + c.value + "\"/>");
        p.setStateInformation(block.getData(), (int) block.getSize());
        EXPECT_FLOAT_EQ(Values(p)[4], c.expected) << c.value;
        EXPECT_FLOAT_EQ(Values(p)[5], 0.9f) << "a missing attribute keeps its value";
    }
}

TEST(State, MalformedBlocksChangeNothingButStillRequestARecalculation)
{
    std::vector<std::pair<std::string, juce::MemoryBlock>> blocks;
    blocks.push_back({"empty", {}});
    const auto good = Encode("<settings noise=\"1\" speedh=\"1\"/>");
    // The header survives the cut, so its length field now promises more text than the block
    // holds.
    blocks.push_back({"truncated", juce::MemoryBlock(good.getData(), good.getSize() / 2)});
    juce::MemoryBlock random(4096);
    // A fixed seed gives the same bytes in each run, so a failure can be repeated.
    std::mt19937 generator(5);
    for (size_t i = 0; i < random.getSize(); ++i)
        random[i] = (char) (generator() & 0xff);
    blocks.push_back({"random", random});
    auto wrongMagic = good;
    // The magic number is stored low byte first, so this replaces its 0x56 and leaves the rest of
    // the block valid.
    wrongMagic[0] = 0x11;
    blocks.push_back({"wrong magic", wrongMagic});
    auto lyingLength = good;
    *reinterpret_cast<juce::uint32*>(lyingLength.begin() + 4) = 0x7fffffffu;
    blocks.push_back({"lying length", lyingLength});
    // This block and the next decode properly; only the root's name is wrong. The second also
    // carries an attribute of 1048576 characters.
    blocks.push_back({"other root", Encode("<preset noise=\"1\"/>")});
    blocks.push_back({"huge attribute", Encode("<other a=\"" + juce::String::repeatedString("x", 1 << 20) + "\"/>")});
    juce::MemoryBlock headerOnly(good.getData(), 8);
    blocks.push_back({"header only", headerOnly});
    // Found by the fuzzer: bytes that are not UTF-8 after a close tag made the
    // framework's XML parser read past the end of the block.
    const char brokenText[] = "<?xml version=\"1.0\"?><settings noise=\"1\"><child/></settings"
                              "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff>";
    // sizeof counts the literal's terminating zero, so the text handed over includes one. The
    // processing instruction block below subtracts it and ends on the last visible character.
    blocks.push_back({"text that is not UTF-8", RawBlock(brokenText, sizeof(brokenText))});
    // Also found by the fuzzer: a lead byte followed by ASCII, which a lax check lets through.
    const char truncatedSequence[] = "<settings noise=\"0\"><child/></settings\xe5/>";
    blocks.push_back({"a lead byte without its continuation", RawBlock(truncatedSequence, sizeof(truncatedSequence))});

    // Found by the fuzzer: a processing instruction before text among the children made the
    // framework's XML parser read the same place forever (the host froze loading the project).
    const char processingInstruction[] = "<settings><?y?>z</settings>";
    blocks.push_back(
        {"a processing instruction before text", RawBlock(processingInstruction, sizeof(processingInstruction) - 1)});
    // Nesting deep enough to exhaust the stack of a recursive parser.
    const auto nested = juce::String::repeatedString("<settings>", 300000);
    // 300000 open tags of ten bytes each make 3000000 bytes of text, with no close tag at all.
    blocks.push_back({"deeply nested elements", RawBlock(nested.toRawUTF8(), (size_t) nested.getNumBytesAsUTF8())});

    for (const auto& [what, block] : blocks)
    {
        LumivexAudioProcessor p;
        // Moved off its starting value of 0.75, so that a reset to defaults would also count as a
        // change.
        p.blockSizeParameter->setValueNotifyingHost(0.5f);
        const auto before = Values(p);
        // Cleared after the parameter was set, since that may raise the flag too. What is seen
        // below then comes from setStateInformation.
        p.parametersChanged = false;
        p.setStateInformation(block.getData(), (int) block.getSize());
        EXPECT_EQ(Values(p), before) << what;
        EXPECT_TRUE(p.parametersChanged.load()) << what;

        juce::AudioBuffer<float> buffer(2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        p.processBlock(buffer, midi);
        EXPECT_FALSE(p.parametersChanged.load()) << what << ": PreCalculate ran before the next pair";
    }

    LumivexAudioProcessor p;
    // There is nothing to compare here; the test passes if the call returns without touching the
    // null pointer.
    p.setStateInformation(nullptr, 100); // a host passing no data at all
}

TEST(State, UnknownAttributesAreCarriedToTheNextSave)
{
    LumivexAudioProcessor p;
    // The name mixes characters of two, three and four UTF-8 bytes. The literal is split before
    // the "e" because a hex escape swallows every hex digit after it, and "e" is one.
    const auto block = Encode(juce::String::fromUTF8("<settings noise=\"0.5\" custom=\"kept\" daw=\"old\" "
                                                     "name=\"Ren\xc3\xa9"
                                                     "e \xe2\x82\xac \xf0\x9f\x8e\xa7\"/>"));
    p.setStateInformation(block.getData(), (int) block.getSize());
    juce::MemoryBlock saved;
    p.getStateInformation(saved);
    auto xml = Decode(saved);
    EXPECT_EQ(xml->getStringAttribute("custom"), "kept");
    EXPECT_EQ(xml->getStringAttribute("name"), juce::String::fromUTF8("Ren\xc3\xa9"
                                                                      "e \xe2\x82\xac \xf0\x9f\x8e\xa7"));
    EXPECT_NE(xml->getStringAttribute("daw"), "old"); // information attributes are refreshed
    // A second save still writes the live parameter value, not a remembered one.
    p.noiseParameter->setValueNotifyingHost(1.0f);
    p.getStateInformation(saved);
    // The restored element held noise 0.5. If remembered attributes were written over the
    // parameters, that old value would come back here.
    EXPECT_EQ(Decode(saved)->getStringAttribute("noise"), "1.0000");
}

TEST(State, HostPathTail)
{
    struct Case
    {
        const char* path;
        const char* tail;
    };
    // Backslashes come out as slashes, and the root goes together with the first directory:
    // "/usr/bin/studio" becomes "bin/studio". A path without a separator gives nothing. A trailing
    // slash is dropped, but the empty name in a double slash is kept, hence "/host".
    const Case cases[] = {
        {"/usr/bin/studio", "bin/studio"},
        {"/usr/local/bin/studio", "local/bin/studio"},
        {"/studio", "studio"},
        {"studio", ""},
        {"", ""},
        {"C:\\Program Files\\Host\\host.exe", "Host/host.exe"},
        {"/opt//host/", "/host"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(juce::AudioProcessorVornell::HostPathTail(c.path), c.tail) << c.path;
}

namespace
{
// An effect that keeps the frame's own program list.
class ProgramEffect : public juce::AudioProcessorVornell
{
public:
    ProgramEffect() : AudioProcessorVornell(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo()))
    {
        // The processor takes ownership of the parameter. Its ID is the attribute name that the
        // program texts below use.
        addParameter(new juce::AudioParameterFloat(juce::ParameterID("gain", 0), "Gain", 0.0f, 1.0f, 0.5f));
    }
    const juce::String getName() const override { return "Programs"; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    void PreCalculate() override {}
    StereoSample ProcessPerSample(StereoSample in) override { return in; }
};
} // namespace

TEST(Programs, FrameDefaultListHasOneProgramNamedDefault)
{
    ProgramEffect p;
    EXPECT_EQ(p.getNumPrograms(), 1);
    EXPECT_EQ(p.getProgramName(0), "Default");
    // Renaming is accepted but has no effect on the frame's own list.
    p.changeProgramName(0, "renamed");
    EXPECT_EQ(p.getProgramName(0), "Default");
    p.parametersChanged = false;
    p.setCurrentProgram(0);
    EXPECT_FALSE(p.parametersChanged.load()) << "one program: nothing applied";
    // An index past the end gives an empty name.
    EXPECT_EQ(p.getProgramName(7), "");
}

TEST(Programs, SelectingAProgramAppliesItsSettingsOnce)
{
    ProgramEffect p;
    // Each program is a name and the attributes of a settings element. "High" has an attribute
    // that matches no parameter, and "Broken" lacks its closing quote.
    p.presets = {{"Low", "gain=\"0.1\""}, {"High", "gain=\"0.9\" note=\"x\""}, {"Broken", "gain=\"0.3"}};
    auto* gain = p.getParameters()[0];

    p.parametersChanged = false;
    p.setCurrentProgram(1);
    EXPECT_FLOAT_EQ(gain->getValue(), 0.9f);
    // An attribute without a parameter is remembered, just as one from a restored state is.
    EXPECT_EQ(p.rememberedAttributes["note"], "x");
    EXPECT_EQ(p.getCurrentProgram(), 1);

    // Moved away from the program's 0.9, so that applying the program again would show.
    gain->setValue(0.5f);
    // With no change pending, only the rule about the same program can stop the next call.
    p.parametersChanged = false;
    p.setCurrentProgram(1); // the same program again: nothing
    EXPECT_FLOAT_EQ(gain->getValue(), 0.5f);

    p.parametersChanged = true; // a change still waiting for the audio thread: nothing
    p.setCurrentProgram(0);
    EXPECT_FLOAT_EQ(gain->getValue(), 0.5f);

    p.parametersChanged = false;
    p.setCurrentProgram(2); // does not parse: ignored
    EXPECT_FLOAT_EQ(gain->getValue(), 0.5f);
    p.setCurrentProgram(-1);
    p.setCurrentProgram(3);
    // The program that did not parse still became the current one, whereas the indices -1 and 3,
    // outside the list, left the selection where it was.
    EXPECT_EQ(p.getCurrentProgram(), 2);
}

namespace
{
// Switches the C library's numbers to a comma locale for the lifetime of the
// object, generating the locale if the machine has none.
class CommaLocale
{
public:
    // The locale belongs to the whole process, so nothing else may format or parse numbers
    // meanwhile. Installed locales are tried first; only when none is found is one built in a
    // temporary folder.
    CommaLocale()
    {
        for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE.utf8"})
            if (std::setlocale(LC_NUMERIC, name) != nullptr)
            {
                Check();
                return;
            }
        folder.createDirectory();
        const auto generated = testsupport::RunProcess(
            {"localedef", "-i", "de_DE", "-f", "UTF-8", folder.getChildFile("de_DE.UTF-8").getFullPathName()}, 60000);
        // localedef can exit with an error status for mere warnings and still write the locale, so
        // its output counts as success as well.
        if (generated.ExitedWith(0) || folder.getChildFile("de_DE.UTF-8").exists())
        {
            // The C library searches this folder for locales, so the variable has to be set before
            // setlocale is called again.
            setenv("LOCPATH", folder.getFullPathName().toRawUTF8(), 1);
            if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr)
            {
                Check();
                return;
            }
        }
        problem = "no comma locale, and localedef could not make one: " + generated.Describe();
    }
    ~CommaLocale()
    {
        // Back to the locale a C program starts in, before the files of a generated one are
        // deleted.
        std::setlocale(LC_NUMERIC, "C");
        unsetenv("LOCPATH");
        folder.deleteRecursively();
    }
    bool Active() const { return problem.isEmpty(); }
    // Empty as long as the comma locale works; otherwise the reason, which the test reports when
    // it skips.
    juce::String problem;

private:
    // A successful setlocale does not prove that the separator changed, so one number is printed
    // and compared.
    void Check()
    {
        char text[16];
        std::snprintf(text, sizeof(text), "%.1f", 0.5);
        if (juce::String(text) != "0,5")
            problem = "the locale is set but printf still writes " + juce::String(text);
    }
    // Only a name is chosen here; the directory is created when a locale has to be generated.
    const juce::File folder = juce::File::createTempFile("lumivex-locale");
};
} // namespace

TEST(State, ValuesAreWrittenWithAPointAndReadWithEitherUnderACommaLocale)
{
    // Lives until the end of the test, so the old locale returns even when an assertion or the
    // skip leaves early.
    CommaLocale comma;
    if (!comma.Active())
        GTEST_SKIP() << comma.problem.toStdString();

    LumivexAudioProcessor saving;
    saving.blockSizeParameter->setValueNotifyingHost(0.5f);
    saving.fadeOffsetParameter->setValueNotifyingHost(0.31f);
    juce::MemoryBlock block;
    saving.getStateInformation(block);
    auto settings = Decode(block);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->getStringAttribute("bloksize"), "0.5000");
    EXPECT_EQ(settings->getStringAttribute("xfade"), "0.3100");

    // Both what we write now and what an affected host wrote before come back.
    for (const char* xfade : {"0.3100", "0,3100"})
    {
        LumivexAudioProcessor restoring;
        // "bloksize" has a comma in both rounds, so the first round mixes the two notations within
        // one element.
        const auto stored = Encode(juce::String("<settings bloksize=\"0,5000\" xfade=\"") + xfade + "\"/>");
        restoring.setStateInformation(stored.getData(), (int) stored.getSize());
        const auto& parameters = restoring.getParameters();
        EXPECT_NEAR(parameters[5]->getValue(), 0.31f, 1e-6f) << xfade; // "xfade"
        EXPECT_NEAR(parameters[4]->getValue(), 0.5f, 1e-6f) << xfade;  // "bloksize"
    }
}

TEST(State, StoredValuesMatchFourDecimalPrintfInTheCLocale)
{
    // The stored text must stay what it always was, ties included (a value of k/32 ends in 5).
    std::vector<float> values = {0.0f, 1.0f, 0.31f, 0.03125f, 0.09375f, 0.15625f, 0.5f, 1.0f / 3.0f, 0.99995f};
    // The seed is fixed, so the same random values are tried each time.
    std::mt19937 generator(3);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    for (int i = 0; i < 100000; ++i)
        values.push_back(uniform(generator));
    for (float v : values)
    {
        char expected[32];
        // printf follows the process locale, so this needs the "C" one. An exact tie goes to the
        // even digit: 0.03125 gives 0.0312, while 0.09375 gives 0.0938.
        std::snprintf(expected, sizeof(expected), "%.4f", (double) v);
        ASSERT_EQ(juce::AudioProcessorVornell::FormatStoredValue(v), juce::String(expected)) << v;
    }
}
