#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

/**
    The command line of the project's tools, read the conventional way: an
    option's name is recognised before its value is taken, "--name=value" and
    "--name value" are the same, "--" ends the options, and anything else is an
    argument. Mistakes come back as the message to show the user.
*/
class CommandLine
{
public:
    struct Option
    {
        juce::String name;      // long name, without the dashes
        juce::String shortName; // one letter, without the dash; empty if none
        juce::String value;     // what the value is called in the help, empty for a switch
        juce::String help;
    };

    explicit CommandLine(std::vector<Option> options);

    /** Reads `args`; on a mistake returns the message ("unknown option --x", "--x needs a value", ...). */
    std::optional<juce::String> Parse(const juce::StringArray& args);

    bool Has(const juce::String& name) const;
    /** The last value given for an option, or `fallback`. */
    juce::String Value(const juce::String& name, const juce::String& fallback = {}) const;
    /** Every value given for an option, in order. */
    juce::StringArray Values(const juce::String& name) const;
    /** The arguments that are not options, in order. */
    const juce::StringArray& Arguments() const { return arguments; }

    /** The options, one per line, for a tool's --help. */
    juce::String Describe() const;

    /** A value written as a finite number (digits, point, sign, exponent), or nothing. */
    static std::optional<double> Number(const juce::String& text);
    /** A value written as two whole numbers from 1 up with a separator ("3/4", "17:20"), or nothing. */
    static std::optional<std::pair<int, int>> TwoWholeNumbers(const juce::String& text, juce::juce_wchar separator);

private:
    const Option* Find(const juce::String& name, bool shortForm) const;

    std::vector<Option> options;
    std::vector<std::pair<juce::String, juce::String>> given; // option name, value
    juce::StringArray arguments;
};
