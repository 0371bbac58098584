/*
 * Turns a stat or fstat result into a FileIdentity, so that a path and an open descriptor of the
 * same unchanged file compare equal.
 */
#include "FileIdentity.h"

#include <sys/stat.h>

namespace
{
FileIdentity From(const struct stat& info)
{
    return {(juce::uint64) info.st_dev, (juce::uint64) info.st_ino, (juce::int64) info.st_size,
            (juce::int64) info.st_mtim.tv_sec * 1000000000 + (juce::int64) info.st_mtim.tv_nsec};
}
} // namespace

std::optional<FileIdentity> FileIdentity::Of(const juce::File& file)
{
    struct stat info = {};
    if (stat(file.getFullPathName().toRawUTF8(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return From(info);
}

std::optional<FileIdentity> FileIdentity::OfDescriptor(int descriptor)
{
    // Any kind of descriptor is accepted here; SndfileReader::Open checks for a regular file
    // before it calls this.
    struct stat info = {};
    if (fstat(descriptor, &info) != 0)
        return std::nullopt;
    return From(info);
}
