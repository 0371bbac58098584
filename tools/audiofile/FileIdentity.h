#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/**
    Which file a path or an open descriptor is, and which version of it: the
    device and inode (a file written anew and moved into place is another
    one), the size and the time of the last change (a file written over in
    place changes those). What the station compares to notice a file that
    changes while it is open.
*/
struct FileIdentity
{
    juce::uint64 device = 0, inode = 0;
    juce::int64 size = 0, modifiedNanoseconds = 0;

    static std::optional<FileIdentity> Of(const juce::File& file);
    static std::optional<FileIdentity> OfDescriptor(int descriptor);

    /** The same file, unchanged. */
    bool operator==(const FileIdentity& other) const
    {
        return device == other.device && inode == other.inode && size == other.size &&
               modifiedNanoseconds == other.modifiedNanoseconds;
    }
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }
    /** The same file's content, whatever path it is reached by. */
    bool SameContentAs(const FileIdentity& other) const
    {
        return size == other.size && modifiedNanoseconds == other.modifiedNanoseconds;
    }
};
