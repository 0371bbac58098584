/*
 * Saves a test's picture as a PNG on request, and otherwise returns without reporting anything.
 */
#include "Screenshots.h"

#include <cstdlib>

namespace testsupport
{
void SaveScreenshot(const juce::Image& image, const juce::String& name)
{
    const char* folder = std::getenv("LUMIVEX_SCREENSHOTS");
    if (folder == nullptr || *folder == '\0' || !image.isValid())
        return;
    const auto file = juce::File(folder).getChildFile(name + ".png");
    file.getParentDirectory().createDirectory();
    // The stream opens at the end of an existing file, so the old picture must go first.
    file.deleteFile();
    juce::FileOutputStream stream(file);
    if (stream.openedOk())
        juce::PNGImageFormat().writeImageToStream(image, stream);
}
} // namespace testsupport
