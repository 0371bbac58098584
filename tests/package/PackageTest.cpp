// The Debian package, made by CPack from the build these tests run in (what
// `make deb` does from the release build): its files and their permissions,
// its control fields and dependencies, the desktop entry, the manual pages,
// and what lintian says of it.
#include "ChildProcessRun.h"

#include <gtest/gtest.h>

namespace
{
// Makes one package for the whole suite and examines it with command-line tools. Suite setup runs
// cpack into a temporary folder and keeps its outcome and the expected package path in statics.
// Before each test, SetUp checks both, so a test body runs only with a package on disk. The tests
// then list, query, unpack or lint that same file without changing it, so they can run in any
// order. Suite teardown deletes the folder with everything unpacked in it.
testsupport::ProcessOutcome Command(const juce::StringArray& command, int timeoutMs = 600000)
{
    return testsupport::RunProcess(command, timeoutMs);
}

// Looks in /usr/bin alone, not along PATH: a program installed elsewhere counts as absent, and the
// check that wants it is left out.
bool Installed(const char* program) { return juce::File(juce::String("/usr/bin/") + program).existsAsFile(); }

class PackageTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // createTempFile only picks an unused name, so the folder has to be created before cpack
        // can write there.
        folder = juce::File::createTempFile("lumivex-package");
        ASSERT_TRUE(folder.createDirectory());
        made = Command({"cpack", "--config", LUMIVEX_CPACK_CONFIG, "-B", folder.getFullPathName()});
        // Debian file names end in the architecture, so it is asked of dpkg, not fixed here: on
        // amd64 the name ends in "_amd64.deb". Without the trim, the line break that dpkg prints
        // would become part of the name.
        const auto architecture = Command({"dpkg", "--print-architecture"}).output.trim();
        package = folder.getChildFile("lumivex_" LUMIVEX_VERSION "_" + architecture + ".deb");
    }
    static void TearDownTestSuite() { folder.deleteRecursively(); }

    void SetUp() override
    {
        // A failed cpack run is reported here, with its output, for each test. A fatal failure in
        // SetUp keeps the test body from running.
        ASSERT_TRUE(made.ExitedWith(0)) << made.Describe();
        ASSERT_TRUE(package.existsAsFile()) << package.getFullPathName() << "\n" << made.output;
    }

    static inline juce::File folder, package;
    static inline testsupport::ProcessOutcome made;
};
} // namespace

TEST_F(PackageTest, HoldsEveryPartWhereTheSystemLooksForIt)
{
    const auto listing = Command({"dpkg-deb", "--contents", package.getFullPathName()});
    ASSERT_TRUE(listing.ExitedWith(0)) << listing.Describe();
    struct Entry
    {
        const char* path;
        const char* permissions;
    };
    // Each line of the listing starts with the permissions and ends with the path, hence the two
    // comparisons below. Matching the end of the line also keeps "./usr/bin/lumivex" from matching
    // the line of "./usr/bin/lumivex-render".
    const Entry entries[] = {
        {"./usr/lib/vst3/Vornell Lumivex.vst3/Contents/x86_64-linux/Vornell Lumivex.so", "-rw-r--r--"},
        {"./usr/lib/lv2/Vornell Lumivex.lv2/libVornell Lumivex.so", "-rw-r--r--"},
        {"./usr/lib/lv2/Vornell Lumivex.lv2/manifest.ttl", "-rw-r--r--"},
        {"./usr/lib/lv2/Vornell Lumivex.lv2/dsp.ttl", "-rw-r--r--"},
        {"./usr/bin/lumivex", "-rwxr-xr-x"},
        {"./usr/bin/lumivex-render", "-rwxr-xr-x"},
        {"./usr/share/applications/lumivex.desktop", "-rw-r--r--"},
        {"./usr/share/icons/hicolor/scalable/apps/lumivex.svg", "-rw-r--r--"},
        {"./usr/share/man/man1/lumivex.1.gz", "-rw-r--r--"},
        {"./usr/share/man/man1/lumivex-render.1.gz", "-rw-r--r--"},
        {"./usr/share/doc/lumivex/copyright", "-rw-r--r--"},
        {"./usr/share/doc/lumivex/changelog.gz", "-rw-r--r--"},
    };
    for (const auto& entry : entries)
    {
        bool found = false;
        for (const auto& line : juce::StringArray::fromLines(listing.output))
            if (line.endsWith(entry.path))
            {
                found = true;
                EXPECT_TRUE(line.startsWith(entry.permissions)) << line;
            }
        // A missing file is reported here and wrong permissions above. Neither stops the loop, so
        // one run names every entry that is off.
        EXPECT_TRUE(found) << entry.path;
    }
    // Nothing of JUCE's own project (its helper, headers or CMake files).
    EXPECT_FALSE(listing.output.contains("juceaide") || listing.output.contains("/include/"));
}

TEST_F(PackageTest, SaysWhatItIsAndWhatItNeeds)
{
    const auto field = [&](const char* name) {
        return Command({"dpkg-deb", "--field", package.getFullPathName(), name}).output.trim();
    };
    EXPECT_EQ(field("Package"), "lumivex");
    EXPECT_EQ(field("Version"), LUMIVEX_VERSION);
    EXPECT_EQ(field("Section"), "sound");
    EXPECT_TRUE(field("Maintainer").contains("<")) << field("Maintainer");
    // Read from what the binaries link (the C library, the resampler, the file reader, the font renderer),
    // and the editor's typeface, which is read at run time.
    const auto depends = field("Depends");
    // Looks for the name within the whole field, so a version condition after it, as in "libc6 (>=
    // 2.34)", does not matter.
    for (const char* needed : {"libc6", "libsoxr0", "libsndfile1", "libfreetype6", "libstdc++6", "fonts-liberation"})
        EXPECT_TRUE(depends.contains(needed)) << depends;
    EXPECT_TRUE(field("Description").contains("Half Speed")) << field("Description");
}

TEST_F(PackageTest, DesktopEntryAndManualPagesAreValid)
{
    const auto unpacked = folder.getChildFile("root");
    ASSERT_TRUE(
        Command({"dpkg-deb", "--extract", package.getFullPathName(), unpacked.getFullPathName()}).ExitedWith(0));
    const auto desktop = unpacked.getChildFile("usr/share/applications/lumivex.desktop");
    const auto entry = desktop.loadFileAsString();
    // These lines are checked on every machine, with or without the validator. In an Exec line, %f
    // stands for a single file to open.
    EXPECT_TRUE(entry.contains("Exec=lumivex %f") && entry.contains("Categories=AudioVideo;Audio;") &&
                entry.contains("audio/flac"))
        << entry;
    if (Installed("desktop-file-validate"))
    {
        const auto valid = Command({"desktop-file-validate", desktop.getFullPathName()});
        // The validator can print warnings and still exit with 0, so its output has to be empty as
        // well.
        EXPECT_TRUE(valid.ExitedWith(0) && valid.output.trim().isEmpty()) << valid.Describe();
    }
    struct Page
    {
        const char* file;
        const char* mentions;
    };
    // Options as roff writes them, with escaped hyphens.
    for (const auto& page : {Page{"lumivex.1.gz", "\\-\\-time\\-signature"}, Page{"lumivex-render.1.gz", "\\-\\-bits"}})
    {
        const auto text =
            Command({"zcat", unpacked.getChildFile("usr/share/man/man1").getChildFile(page.file).getFullPathName()});
        EXPECT_TRUE(text.ExitedWith(0) && text.output.contains(".TH") && text.output.contains(page.mentions) &&
                    text.output.contains("SEE ALSO"))
            << page.file << "\n"
            << text.output.substring(0, 2000);
    }
}

TEST_F(PackageTest, LintianFindsNoErrors)
{
    if (!Installed("lintian"))
        GTEST_SKIP() << "lintian is not installed (Debian package lintian)";
    // A limit of 0 lifts lintian's cap on how often it shows the same tag, so that the list of
    // errors is complete.
    const auto report = Command({"lintian", "--tag-display-limit", "0", package.getFullPathName()});
    juce::StringArray errors;
    for (const auto& line : juce::StringArray::fromLines(report.output))
        if (line.startsWith("E:"))
            errors.add(line);
    // Lines that start with "E:" fail the test; warnings and other remarks are just recorded and
    // printed below.
    EXPECT_TRUE(errors.isEmpty()) << errors.joinIntoString("\n");
    // What it does say, for the record.
    RecordProperty("lintian", report.output.trim().toStdString());
    std::printf("lintian:\n%s\n", report.output.toRawUTF8());
}
