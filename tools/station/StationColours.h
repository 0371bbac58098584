#pragma once

#include <juce_graphics/juce_graphics.h>

/** The Standalone program's colours around the editor, in one place: a dark grey strip, darker wells for the
    timeline, meters and spectrogram, light grey text, and blue for what is on (a loop, a lit button). */
namespace StationColours
{
inline const juce::Colour background{0xFF2B2B2B}; // the strip and the window
inline const juce::Colour well{0xFF1A1A1A};       // the timeline's and the meters' ground
inline const juce::Colour ruler{0xFF222222};      // the row of bar numbers
inline const juce::Colour plot{0xFF101010};       // the spectrogram's surround
inline const juce::Colour text{0xFFB0B0B0};
inline const juce::Colour warning{0xFFE0A050}; // a message about something wrong
inline const juce::Colour lit{0xFF2F6FA8};     // a toggle button that is on
inline const juce::Colour wave{0xFF5A7A96};
inline const juce::Colour loop{0x553A8FD8};
inline const juce::Colour playHead{0xFFF0F0F0};
inline const juce::Colour gridLine{0x20FFFFFF}; // the effect's blocks
inline const juce::Colour barLine{0x40FFFFFF};
inline const juce::Colour faintLine{0x30FFFFFF}; // the spectrogram's frequency lines
inline const juce::Colour rms{0xFF3A8F5A};
inline const juce::Colour peak{0xFFE0C050};
} // namespace StationColours
