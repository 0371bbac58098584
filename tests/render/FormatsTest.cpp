// The other formats built from the same code: the LV2 bundle describes the same parameters.
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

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
