// The other formats built from the same code: the LV2 bundle describes the same parameters.
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <map>

TEST(Formats, Lv2BundleListsTheSixParameters)
{
    const juce::File bundle(LUMIVEX_LV2_BUNDLE);
    ASSERT_TRUE(bundle.getChildFile("manifest.ttl").existsAsFile()) << bundle.getFullPathName();
    juce::String description;
    for (const auto& file : bundle.findChildFiles(juce::File::findFiles, false, "*.ttl"))
        description << file.loadFileAsString();
    EXPECT_TRUE(description.contains("https://vornell.example/plugins/lumivex"));
    for (const char* name : {"Noise & Clicks", "Half Speed", "Quarter Speed", "Blend", "Block Size", "Fade Offset"})
        EXPECT_TRUE(description.contains(juce::String("\"") + name + "\"")) << name;
}

TEST(Formats, Lv2MetadataIsWhatHostsTrust)
{
    const juce::File bundle(LUMIVEX_LV2_BUNDLE);
    const auto manifest = bundle.getChildFile("manifest.ttl").loadFileAsString();
    const auto dsp = bundle.getChildFile("dsp.ttl").loadFileAsString();

    // A release to LV2: minor and micro versions even, the minor one not 0; in the manifest too, where
    // hosts compare bundles.
    for (const auto& [name, text] : {std::pair{"manifest.ttl", manifest}, std::pair{"dsp.ttl", dsp}})
    {
        const auto minor = text.fromFirstOccurrenceOf("lv2:minorVersion ", false, false).getIntValue();
        const auto micro = text.fromFirstOccurrenceOf("lv2:microVersion ", false, false).getIntValue();
        EXPECT_TRUE(text.contains("lv2:minorVersion ") && minor > 0 && minor % 2 == 0) << name << ": " << minor;
        EXPECT_TRUE(text.contains("lv2:microVersion ") && micro % 2 == 0) << name << ": " << micro;
    }
    // Filed with the analysers, as hosts group their plug-ins, where a bare lv2:Plugin is listed uncategorised.
    EXPECT_TRUE(dsp.contains("\ta lv2:Plugin , lv2:AnalyserPlugin ;")) << dsp;
    // No e-mail address is set: none is written (an empty one resolves to the file itself).
    EXPECT_FALSE(dsp.contains("foaf:mbox")) << dsp;
    // The effect's one program has no name: it is no preset (Audacity listed it as "None").
    EXPECT_FALSE(manifest.contains("pset:Preset")) << manifest;
    EXPECT_FALSE(manifest.contains("rdfs:label \"\"")) << manifest;

    // LV2's own validator, where installed: only the findings that JUCE's generator makes for every
    // plug-in, none from our settings.
    const juce::File validator("/usr/bin/lv2_validate");
    if (!validator.existsAsFile() || !juce::File("/usr/bin/sord_validate").existsAsFile())
        GTEST_SKIP() << "lv2_validate is not installed (Debian packages lv2-dev and sordi)";
    // Run inside the bundle: the validator's script splits paths with spaces, as the bundle's has.
    juce::StringArray command{"/bin/sh", "-c", "cd \"$0\" && exec " + validator.getFullPathName() + " *.ttl",
                              bundle.getFullPathName()};
    juce::ChildProcess run;
    ASSERT_TRUE(run.start(command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    const auto lines = juce::StringArray::fromLines(run.readAllProcessOutput());
    ASSERT_TRUE(run.waitForProcessToFinish(60000));

    // A finding is its message and the property it is about; each known one with the reason it is JUCE's.
    const std::map<juce::String, const char*> known{
        {"Subject not in domain <http://usefulinc.com/ns/doap#Project> http://usefulinc.com/ns/doap#maintainer",
         "the plug-in is not declared a doap:Project"},
        {"Subject not in domain <http://usefulinc.com/ns/doap#Project> http://usefulinc.com/ns/doap#release",
         "the same"},
        {"Object not in range <http://lv2plug.in/ns/lv2core#ExtensionData> http://lv2plug.in/ns/lv2core#extensionData",
         "the UI lists the feature ui:noUserResize as extension data"},
        {"Object not in range <http://lv2plug.in/ns/lv2core#Feature> http://lv2plug.in/ns/lv2core#optionalFeature",
         "the UI lists the extension data opts:interface as a feature"},
        {"Use of undefined property https://vornell.example/plugins/lumivex:Program",
         "the program presets use a property that is defined nowhere"},
        {"Property <https://vornell.example/plugins/lumivex:Program> has no label "
         "https://vornell.example/plugins/lumivex:Program",
         "the same"}};
    int findings = 0;
    for (int i = 0; i < lines.size(); ++i)
    {
        if (!lines[i].startsWith("error:") && !lines[i].startsWith("warning:"))
            continue;
        ++findings;
        // The subject, property and object follow on their own lines (sometimes after an empty one).
        juce::StringArray about;
        for (int j = i + 1; j < lines.size() && about.size() < 3 && !lines[j].startsWith("error:"); ++j)
            if (lines[j].trim().isNotEmpty())
                about.add(lines[j].trim());
        const auto message = lines[i].fromFirstOccurrenceOf(": ", false, false).trim();
        const auto key = message + " " + (about.size() > 1 ? about[1] : juce::String());
        EXPECT_TRUE(known.count(key) > 0)
            << "a finding that is not JUCE's: " << lines[i] << " " << about.joinIntoString(" ");
    }
    EXPECT_GT(findings, 0) << "the validator ran: " << lines.joinIntoString("\n").substring(0, 2000);
}
