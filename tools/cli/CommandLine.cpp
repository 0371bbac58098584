/*
 * Sorts a list of arguments into option values and plain arguments in one pass, checking each
 * option against the table given at construction. Parse fills `given` and `arguments`, and the
 * lookups read from there, so they find nothing until it has run. Options are stored under their
 * long name even when the short form was typed, so callers ask for "help" and not "h". The two
 * number readers are static and touch none of this state.
 */
#include "CommandLine.h"

#include <cmath>

CommandLine::CommandLine(std::vector<Option> known) : options(std::move(known)) {}

// The test for an empty name matters because options without a short form hold an empty one, and
// "--=x" yields an empty long name. The pointer returned points into `options`.
const CommandLine::Option* CommandLine::Find(const juce::String& name, bool shortForm) const
{
    for (const auto& option : options)
        if ((shortForm ? option.shortName : option.name) == name && name.isNotEmpty())
            return &option;
    return nullptr;
}

std::optional<juce::String> CommandLine::Parse(const juce::StringArray& args)
{
    // A second call starts from nothing. After a mistake, whatever was read before it stays in
    // both lists.
    given.clear();
    arguments.clear();
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        if (arg == "--")
        {
            for (++i; i < args.size(); ++i)
                arguments.add(args[i]);
            break;
        }
        const bool isLong = arg.startsWith("--");
        // A lone "-" is an argument, but "-5" counts as a short option, so such a value has to
        // come after "--" or directly after an option that takes one.
        const bool isShort = !isLong && arg.startsWith("-") && arg.length() > 1;
        if (!isLong && !isShort)
        {
            arguments.add(arg);
            continue;
        }

        const auto body = arg.substring(isLong ? 2 : 1);
        // Only long options are split, at the first "=": "--set=a=b" gives the name "set" and the
        // value "a=b". A short name must match all that follows the dash, so "-hx" is not read as
        // "-h".
        const bool inline_ = isLong && body.containsChar('=');
        const auto name = inline_ ? body.upToFirstOccurrenceOf("=", false, false) : body;
        const auto* option = Find(name, isShort);
        if (option == nullptr)
            return "unknown option " + (isLong ? "--" + name : arg);

        const auto shown = "--" + option->name;
        if (option->value.isEmpty())
        {
            if (inline_)
                return shown + " takes no value";
            given.push_back({option->name, {}});
            continue;
        }
        // "--set=" is accepted with an empty value. In the separate form the next argument is
        // taken even if it starts with a dash, and ++i keeps the loop from reading it again.
        if (inline_)
            given.push_back({option->name, body.fromFirstOccurrenceOf("=", false, false)});
        else if (i + 1 < args.size() && args[i + 1] == "--")
            given.push_back({option->name, {}}); // its value follows the end of the options, where it may start with -
        else if (i + 1 < args.size())
            given.push_back({option->name, args[++i]});
        else
            return shown + " needs a value (" + option->value + ")";
    }
    return std::nullopt;
}

bool CommandLine::Has(const juce::String& name) const
{
    for (const auto& [option, value] : given)
        if (option == name)
            return true;
    return false;
}

juce::String CommandLine::Value(const juce::String& name, const juce::String& fallback) const
{
    const auto values = Values(name);
    // The last one given wins. The fallback stands in for an option that is absent, not for one
    // given with an empty value.
    return values.isEmpty() ? fallback : values[values.size() - 1];
}

juce::StringArray CommandLine::Values(const juce::String& name) const
{
    juce::StringArray values;
    for (const auto& [option, value] : given)
        if (option == name)
            values.add(value);
    return values;
}

std::optional<double> CommandLine::Number(const juce::String& text)
{
    const auto trimmed = text.trim();
    // The character set keeps out words such as "nan" and "inf"; the finite check below turns away
    // a value that has overflowed.
    if (trimmed.isEmpty() || !trimmed.containsOnly("0123456789.-+eE"))
        return std::nullopt;
    const double value = trimmed.getDoubleValue();
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

std::optional<std::pair<int, int>> CommandLine::TwoWholeNumbers(const juce::String& text, juce::juce_wchar separator)
{
    // A missing separator gives -1, which is tested after the split. "17:20" splits into 17 and
    // 20, while "1:2:3" leaves "2:3" as the second part and fails the digit test. At most six
    // digits, so getIntValue stays well inside an int.
    const int at = text.indexOfChar(separator);
    const auto first = text.substring(0, at), second = text.substring(at + 1);
    const auto whole = [](const juce::String& part)
    { return part.isNotEmpty() && part.length() <= 6 && part.containsOnly("0123456789") && part.getIntValue() >= 1; };
    if (at < 0 || !whole(first) || !whole(second))
        return std::nullopt;
    return std::pair<int, int>{first.getIntValue(), second.getIntValue()};
}

juce::String CommandLine::Describe() const
{
    juce::String text;
    for (const auto& option : options)
    {
        // Four spaces take the place of "-h, " so that the long names line up. Two spaces, 28
        // columns and one more space make 31, which is the indent for further lines of help.
        auto left = (option.shortName.isNotEmpty() ? "-" + option.shortName + ", " : juce::String("    ")) + "--" +
                    option.name + (option.value.isNotEmpty() ? " " + option.value : juce::String());
        text << "  " << left.paddedRight(' ', 28) << " "
             << option.help.replace("\n", "\n" + juce::String::repeatedString(" ", 31)) << "\n";
    }
    return text;
}
