// The tempo of a file's own tags, written by the encoders users have (flac, oggenc, opusenc, lame) and
// by hand for WAV's acid chunk; damaged and hostile headers give none, never a crash.
#include "TempoTags.h"
#include "BeatAnalysis.h"
#include "ChildProcessRun.h"
#include "DrumPattern.h"
#include "Signals.h"

#include <gtest/gtest.h>

namespace
{
// The name from createTempFile is only reserved in thought, so SetUp must make the folder before a
// test writes to it. If that fails, the ASSERT keeps the test body from running. TearDown removes
// the folder with everything the drums and encoders put there.
class TempoTagsTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }

    /** A few bars of drums at 100 quarter notes per minute, 44.1 kHz, 16 bits. */
    juce::File Drums(const char* name) const
    {
        // Equal start and end tempi keep the beat steady for all 8 bars. The 0.3 s lead-in is the
        // place where the tests later expect the first downbeat, so changing it here means
        // changing it there.
        testsupport::DrumPattern pattern;
        pattern.startTempo = pattern.endTempo = 100.0;
        pattern.bars = 8;
        pattern.leadInSeconds = 0.3;
        return testsupport::WriteDrums(folder.getChildFile(name), pattern, 16);
    }

    /** Runs an encoder; skips the test where it is not installed. */
    bool Encode(const juce::StringArray& command)
    {
        // False means only that /usr/bin holds no program of that name. A run that fails is
        // recorded by the EXPECT below and still returns true, so the caller goes on to read
        // whatever was written.
        if (!juce::File("/usr/bin/" + command[0]).existsAsFile())
            return false;
        const auto outcome = testsupport::RunProcess(command, 60000);
        EXPECT_TRUE(outcome.ExitedWith(0)) << outcome.Describe();
        return true;
    }

    const juce::File folder = juce::File::createTempFile("lumivex-tags");
};

// Joins each part with the size at the same position, so both lists need the same length. The
// sizes are given because the parts hold zero bytes, at which a C string would seem to end. Where
// a literal is split, as in "\x00" "120", the split keeps the digits from being read as part of
// the hex escape.
juce::MemoryBlock Bytes(std::initializer_list<const char*> parts, std::initializer_list<int> sizes)
{
    juce::MemoryBlock block;
    auto size = sizes.begin();
    for (const auto* part : parts)
        block.append(part, (size_t) *size++);
    return block;
}

// The stream refers to the caller's block without copying it, which holds because the stream is
// gone before the block is. With no file there is no name or extension to go by, only the bytes.
std::optional<double> FromBytes(const juce::MemoryBlock& bytes)
{
    juce::MemoryInputStream stream(bytes, false);
    return TempoTags::Read(stream);
}

/** A WAV file with an acid chunk of `tempo` after its data, the RIFF size made to match. */
void AddAcidChunk(const juce::File& wav, float tempo)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE(wav.loadFileAsData(bytes));
    // True appends after the existing contents instead of writing over them.
    juce::MemoryOutputStream out(bytes, true);
    out.write("acid", 4);
    // The chunk's size without its 8-byte header: 4 + 2 + 2 + 4 + 4 + 2 + 2 + 4 = 24. A field
    // added or removed below must change it.
    out.writeInt(24);
    out.writeInt(1);        // flags: one-shot
    out.writeShort(60);     // root note
    out.writeShort(-32768); // unknown (0x8000)
    out.writeFloat(0.0f);   // unknown
    out.writeInt(16);       // beats
    out.writeShort(4);      // metre denominator
    out.writeShort(4);      // numerator
    out.writeFloat(tempo);
    // The stream grows the block ahead of what is written; flush trims it to the true length,
    // which the size computed next depends on.
    out.flush();
    // RIFF counts everything after its first 8 bytes and stores that little-endian at offset 4, so
    // the old value would leave the new chunk outside the file's stated size.
    const auto riffSize = juce::ByteOrder::swapIfBigEndian((juce::uint32) bytes.getSize() - 8);
    bytes.copyFrom(&riffSize, 4, 4);
    ASSERT_TRUE(wav.replaceWithData(bytes.getData(), bytes.getSize()));
}
} // namespace

TEST_F(TempoTagsTest, EachFormatsTagGivesTheTempo)
{
    // This one WAV is the input of every encoder below, so it must stay untagged until the loop is
    // done.
    const auto wav = Drums("drums.wav");
    EXPECT_FALSE(TempoTags::Read(wav)) << "no tag, no tempo";
    struct Case
    {
        const char* file;
        juce::StringArray encode; // the encoder's command, tagging with BPM 100.5 (or 101 where it is whole)
        double tempo;
    };
    const auto in = wav.getFullPathName();
    const auto out = [&](const char* name) { return folder.getChildFile(name).getFullPathName(); };
    const Case cases[] = {
        {"tagged.flac", {"flac", "-s", "-T", "BPM=100.5", "-o", out("tagged.flac"), in}, 100.5},
        {"tagged.ogg", {"oggenc", "-Q", "-c", "BPM=100.5", "-o", out("tagged.ogg"), in}, 100.5},
        {"tagged.opus", {"opusenc", "--quiet", "--comment", "BPM=100.5", in, out("tagged.opus")}, 100.5},
        {"tagged.mp3", {"lame", "--silent", "--add-id3v2", "--tv", "TBPM=101", in, out("tagged.mp3")}, 101.0},
    };
    for (const auto& c : cases)
    {
        if (!Encode(c.encode))
        {
            // A missing encoder fails the test, but the formats after it are still tried.
            ADD_FAILURE() << c.encode[0] << " is not installed (make test installs it)";
            continue;
        }
        const auto file = folder.getChildFile(c.file);
        // A missing tempo becomes 0, which no case expects, so it shows up as a mismatch. 100.5
        // and 101 are exact in binary and can be compared without a tolerance.
        EXPECT_EQ(TempoTags::Read(file).value_or(0.0), c.tempo) << c.file;
        // The analysis keeps the tag's tempo and finds bar 1 in the audio.
        juce::String problem;
        const auto analysis = BeatAnalysis::Run(file, std::nullopt, nullptr, problem);
        // A failed analysis ends the whole test here: the formats after it and the acid chunk are
        // not reached.
        ASSERT_TRUE(analysis) << problem;
        EXPECT_EQ(analysis->source, BeatAnalysis::Source::tag) << c.file;
        // The drums play at 100 while the tags say 100.5 or 101, so equality shows that the tempo
        // came from the tag and was not measured from the audio.
        EXPECT_EQ(analysis->tempo.value_or(0.0), c.tempo) << c.file;
        // Lossy encoders delay the audio a little (MP3's decoder delay is read and removed by the reader).
        EXPECT_NEAR(analysis->FirstDownbeat().value_or(-1.0), 0.3, 0.015) << c.file;
    }

    // Tagged only now, after the encoders have read the file, so that each encoded file's tempo
    // can come only from its own command.
    AddAcidChunk(wav, 100.5f);
    // The chunk holds a 32-bit float; 100.5 survives the widening to double exactly, where a value
    // such as 100.1 would not.
    EXPECT_EQ(TempoTags::Read(wav).value_or(0.0), 100.5);
    juce::String problem;
    const auto analysis = BeatAnalysis::Run(wav, std::nullopt, nullptr, problem);
    ASSERT_TRUE(analysis) << problem;
    EXPECT_EQ(analysis->source, BeatAnalysis::Source::tag);
    // No lossy encoder is involved, so the tolerance is tighter than in the loop: 0.29 to 0.31 s.
    // A missing downbeat becomes -1 and fails.
    EXPECT_NEAR(analysis->FirstDownbeat().value_or(-1.0), 0.3, 0.010);
}

TEST(TempoTags, DamagedAndHostileTagsGiveNoTempo)
{
    // ID3 sizes carry 7 bits per byte, so four bytes of 0x7f claim 268,435,455 bytes, the largest
    // size possible, in a file that has 4 more. The array has no terminating zero and relies on
    // the size passed to Bytes.
    const char syncsafe[] = {0x7f, 0x7f, 0x7f, 0x7f};
    // Most rows are well formed up to the fault they name. In the overlong frame, for example, the
    // frame claims 0x1000 = 4096 bytes inside a tag of 0x14 = 20. When editing a row, keep its
    // other lengths consistent, or it may be refused for a different reason.
    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
    } cases[] = {
        {"empty", {}},
        {"ID3 header alone", Bytes({"ID3\x04\x00\x00"}, {6})},
        {"ID3 frame longer than its tag", Bytes({"ID3\x03\x00\x00\x00\x00\x00\x14", "TBPM\x00\x00\x10\x00\x00\x00",
                                                 "\x00"
                                                 "120"},
                                                {10, 10, 4})},
        {"ID3 unsynchronised tag of no bytes", Bytes({"ID3\x03\x00\x80\x00\x00\x00\x00"}, {10})},
        {"ID3 tag size past the file", Bytes({"ID3\x04\x00\x00", syncsafe, "TBPM"}, {6, 4, 4})},
        {"ID3 version 9", Bytes({"ID3\x09\x00\x00\x00\x00\x00\x0e", "TBPM\x00\x00\x00\x04\x00\x00",
                                 "\x00"
                                 "120"},
                                {10, 10, 4})},
        {"ID3 tempo not a number", Bytes({"ID3\x03\x00\x00\x00\x00\x00\x0f", "TBPM\x00\x00\x00\x05\x00\x00",
                                          "\x00"
                                          "fast"},
                                         {10, 10, 5})},
        {"ID3 tempo of zero", Bytes({"ID3\x03\x00\x00\x00\x00\x00\x0c", "TBPM\x00\x00\x00\x02\x00\x00",
                                     "\x00"
                                     "0"},
                                    {10, 10, 2})},
        {"ID3 tempo in bytes that are not UTF-8",
         Bytes({"ID3\x03\x00\x00\x00\x00\x00\x0d", "TBPM\x00\x00\x00\x03\x00\x00", "\x00\xff\xfe"}, {10, 10, 3})},
        {"FLAC comment in bytes that are not UTF-8",
         Bytes({"fLaC", "\x84\x00\x00\x11", "\x00\x00\x00\x00\x01\x00\x00\x00\x05\x00\x00\x00", "BPM=\xff"},
               {4, 4, 12, 5})},
        {"FLAC comment block past the file", Bytes({"fLaC", "\x84\xff\xff\xff"}, {4, 4})},
        {"FLAC vendor longer than its block",
         Bytes({"fLaC", "\x84\x00\x00\x08", "\xff\xff\xff\x7f\x00\x00\x00\x00"}, {4, 4, 8})},
        {"FLAC comment count with no comments",
         Bytes({"fLaC", "\x84\x00\x00\x08", "\x00\x00\x00\x00\xff\xff\xff\xff"}, {4, 4, 8})},
        {"Ogg page cut short", Bytes({"OggS\x00\x02"}, {6})},
        {"Ogg lacing past the file",
         Bytes({"OggS", "\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xff",
                "\xff"},
               {4, 23, 1})},
        {"WAV chunk size past the file", Bytes({"RIFF\x00\x00\x00\x00WAVE", "LIST\xf0\xff\xff\xff"}, {12, 8})},
        {"WAV acid chunk too short",
         Bytes({"RIFF\x00\x00\x00\x00WAVE", "acid\x04\x00\x00\x00\x00\x00\x00\x00"}, {12, 12})},
        {"not a tagged format", Bytes({"FORM\x00\x00\x00\x00"
                                       "AIFF"},
                                      {12})},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(FromBytes(c.bytes)) << c.what;

    // A well-formed ID3 2.3 tag for comparison, with UTF-16 text.
    const auto good = Bytes({"ID3\x03\x00\x00\x00\x00\x00\x13", "TBPM\x00\x00\x00\x09\x00\x00",
                             "\x01\xff\xfe"
                             "1\x00"
                             "2\x00"
                             "8\x00"},
                            {10, 10, 9});
    // The tag's size is 0x13 = 19: a 10-byte frame header and 9 bytes of text, made of the
    // encoding byte, the byte order mark FF FE and three little-endian characters. Its success
    // shows that the ID3 rows above are not refused merely because the reader takes no ID3 at all.
    EXPECT_EQ(FromBytes(good).value_or(0.0), 128.0);
}

// Tags are read more leniently than command lines: a decimal comma is accepted, so "120,5" gives
// 120.5, and spaces around the number are ignored. The range is still 1 to 999 with both ends
// included, and trailing letters or a second point refuse the text.
TEST(TempoTags, TagTextReadsAsATempoOnlyWhenItIsOne)
{
    const std::pair<const char*, double> cases[] = {{"128", 128.0}, {" 92.5 ", 92.5}, {"120,5", 120.5}, {"999", 999.0},
                                                    {"1", 1.0},     {"0", 0.0},       {"1000", 0.0},    {"-120", 0.0},
                                                    {"12a", 0.0},   {"", 0.0},        {"1.2.3", 0.0},   {".", 0.0}};
    for (const auto& [text, tempo] : cases)
        EXPECT_EQ(TempoTags::ParseTempo(text).value_or(0.0), tempo) << text;
}
