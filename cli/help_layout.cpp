/*
 * Lays out the command line's help and turns CLI11's parse errors into messages in the program's
 * own words. For help, the formatter's overrides split a text into paragraphs and wrap them
 * through flowed(), with option descriptions in a column of their own. For errors, usageMessage()
 * finds the subcommand that was parsed, problemOf() picks a wording by the error's type and the
 * parser's state after the failure, and a hint at the right --help follows. Both therefore need
 * the same CLI::App that did the parsing.
 */
#include "cli/help_layout.h"

#include "base/run_feedback.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <sstream>
#include <vector>

namespace zelnor::cli {

namespace {

// Where the descriptions of options begin.
constexpr std::size_t kNameColumn = 26;

// The paragraphs of a help text: single line breaks joined into spaces.
std::vector<std::string> paragraphsOf(std::string_view text) {
    // Starting with one empty paragraph keeps back() valid from the first character on; an empty
    // text gives one empty paragraph.
    std::vector<std::string> paragraphs(1);
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\n') {
            paragraphs.back() += text[at];
        } else if (at + 1 < text.size() && text[at + 1] == '\n') {
            // "a\nb\n\nc" gives "a b" and "c". A third break in a row becomes a leading space,
            // which flowed() drops.
            paragraphs.emplace_back();
            ++at;
        } else {
            paragraphs.back() += ' ';
        }
    }
    return paragraphs;
}

std::string flowedParagraphs(std::string_view text, std::size_t indent, bool indentFirst) {
    std::string out;
    for (const auto& paragraph : paragraphsOf(text)) {
        // The caller may already have filled the columns before the first paragraph, so
        // indentFirst counts for that one alone; later paragraphs begin on a fresh line and are
        // always indented.
        const bool first = out.empty();
        if (!first)
            out += "\n\n";
        out += flowed(paragraph, indent, kHelpColumns, indentFirst || !first);
    }
    return out;
}

class HelpFormatter : public CLI::Formatter {
public:
    HelpFormatter() { column_width(kNameColumn); }

    std::string make_option(const CLI::Option* option, bool isPositional) const override {
        return entry(make_option_name(option, isPositional) + make_option_opts(option),
                     make_option_desc(option));
    }
    // The value's name alone: "-o,--output FILE".
    std::string make_option_opts(const CLI::Option* option) const override {
        // A flag has type size 0 and takes no value, and a positional's own name already stands
        // for its value.
        if (option->get_type_size() == 0 || option->get_positional() || option->get_type_name().empty())
            return {};
        return " " + option->get_type_name();
    }
    std::string make_subcommand(const CLI::App* command) const override {
        return entry(command->get_display_name(true), command->get_description());
    }
    std::string make_description(const CLI::App* app) const override {
        const std::string description = app->get_description();
        return description.empty() ? std::string() : flowedParagraphs(description, 0, false) + "\n\n";
    }
    std::string make_footer(const CLI::App* app) const override {
        const std::string footer = app->get_footer();
        return footer.empty() ? std::string() : flowedParagraphs(footer, 0, false) + "\n";
    }

private:
    // "  NAME" and its description beside it, or below it when the name fills the column.
    static std::string entry(const std::string& name, const std::string& description) {
        std::string out = "  " + name;
        if (description.empty())
            return out + "\n";
        // The 1 keeps at least one space between the columns. "  -o,--output OUTFOLDER" is 23
        // characters and gets 3 spaces up to column 26; a name of 24 characters makes 26 with its
        // indent, so its description moves to the next line.
        if (out.size() + 1 > kNameColumn)
            out += "\n" + std::string(kNameColumn, ' ');
        else
            out += std::string(kNameColumn - out.size(), ' ');
        return out + flowedParagraphs(description, kNameColumn, false) + "\n";
    }
};

std::string shownArgument(std::string_view argument) {
    return "\"" + base::visibleText(argument) + "\"";
}

// The option or positional a CLI11 message is about: the text before its first ": ".
const CLI::Option* subjectOf(const CLI::App* command, const CLI::Error& error) {
    if (!command)
        return nullptr;
    // The view points into the error's own text, which outlives this call. A message without ": "
    // has no subject, and problemOf() then passes over the wordings that need one.
    const std::string_view what = error.what();
    const auto colon = what.find(": ");
    if (colon == std::string_view::npos)
        return nullptr;
    const std::string name(what.substr(0, colon));
    // check_name() matches the spellings of an option, with its dashes; the comparison with
    // get_name() covers the name CLI11 itself uses in messages.
    for (const CLI::Option* option : command->get_options())
        if (option->check_name(name) || option->get_name() == name)
            return option;
    return nullptr;
}

// For "-o,--output" this gives "--output"; a short name is used when there is no long one. An
// option that is not positional has at least one of the two, so front() is valid.
std::string displayName(const CLI::Option* option) {
    if (option->get_positional())
        return option->get_name();
    const auto& longNames = option->get_lnames();
    return longNames.empty() ? "-" + option->get_snames().front() : "--" + longNames.front();
}

std::string timesGiven(std::size_t count) {
    return count == 2 ? "twice" : std::to_string(count) + " times";
}

// Told by type: CLI11 names some errors after the subcommand that raised them.
template <typename Kind> bool isA(const CLI::Error& error) {
    return dynamic_cast<const Kind*>(&error) != nullptr;
}

// The order of the tests matters: leftover arguments first, then a missing required option, then
// errors tied to one option. What matches none of them falls through to CLI11's own text at the
// end.
std::string problemOf(const CLI::App& app, const CLI::App* command, const CLI::Error& error) {
    const CLI::App& where = command ? *command : app;
    if (isA<CLI::ExtrasError>(error) || (!command && isA<CLI::RequiredError>(error))) {
        // A subcommand hands what it cannot take back up to the program.
        auto extras = where.remaining();
        // Passing true also collects what the subcommands left over.
        if (extras.empty())
            extras = app.remaining(true);
        if (extras.empty())
            return "no command given: use text or sheet";
        const std::string& extra = extras.front();
        if (!command) {
            if (extra.starts_with('-'))
                return "unknown option " + shownArgument(extra) + ": use text or sheet, then its options";
            return "unknown command " + shownArgument(extra) + ": use text or sheet";
        }
        // A lone "-" counts as an argument, not as an option.
        if (extra.starts_with('-') && extra.size() > 1)
            return "unknown option " + shownArgument(extra) + " for " + command->get_name();
        for (const CLI::Option* option : command->get_options())
            if (option->get_positional())
                return shownArgument(extra) + " is one argument too many: " + command->get_name() +
                       " takes one " + option->get_name();
        return "unexpected argument " + shownArgument(extra);
    }
    if (command && isA<CLI::RequiredError>(error)) {
        // Looks for the first required option without a value instead of taking the name from the
        // message; if none is found, the tests below still get their turn.
        for (const CLI::Option* option : command->get_options())
            if (option->get_required() && option->count() == 0)
                return option->get_positional()
                           ? option->get_name() + " is missing"
                           : displayName(option) + " " + option->get_type_name() + " is missing";
    }
    const CLI::Option* subject = subjectOf(command, error);
    if (subject && isA<CLI::ArgumentMismatch>(error)) {
        // CLI11 raises the same error for a repeated option and for a missing value; the count of
        // values tells them apart. "-o a -o b" counts 2 and reads "--output given twice: give it
        // once".
        if (subject->count() > 1)
            return displayName(subject) + " given " + timesGiven(subject->count()) + ": give it once";
        return displayName(subject) + " needs its " + subject->get_type_name();
    }
    if (subject && isA<CLI::ConversionError>(error))
        return displayName(subject) + ": a value it cannot take";
    if (isA<CLI::RequiresError>(error)) {
        const std::string_view what = error.what();
        const auto needs = what.find(" requires ");
        // 10 is the length of " requires ", so the second part starts at the name of the option
        // that is needed.
        if (needs != std::string_view::npos)
            return std::string(what.substr(0, needs)) + " is only for " +
                   std::string(what.substr(needs + 10)) + ": give that too";
    }
    // The checks of our own options already speak our words ("--jobs: ...").
    return base::visibleText(error.what());
}

} // namespace

// CLI11 hands a subcommand its parent's formatter when the subcommand is added, so set this on the
// program before adding any.
std::shared_ptr<CLI::Formatter> helpFormatter() {
    return std::make_shared<HelpFormatter>();
}

// Puts as many words on a line as fit. `width` includes the indent, lengths are counted in bytes,
// and runs of white space shrink to one space.
std::string flowed(std::string_view text, std::size_t indent, std::size_t width, bool indentFirst) {
    std::string out;
    // Without indentFirst the caller has filled the columns before the text's first line.
    std::size_t lineLength = indent;
    if (indentFirst)
        out.append(indent, ' ');
    const auto startLine = [&] {
        out += '\n';
        out.append(indent, ' ');
        lineLength = indent;
    };
    bool lineEmpty = true;
    std::istringstream words{std::string(text)};
    for (std::string word; words >> word;) {
        // With width 80 and 74 columns used, a word of 5 still fits (74 + 1 + 5 = 80) and one of 6
        // starts a new line. The lineEmpty test lets a word longer than the line stand alone,
        // unbroken, without an empty line before it.
        if (!lineEmpty && lineLength + 1 + word.size() > width) {
            startLine();
            lineEmpty = true;
        }
        if (!lineEmpty) {
            out += ' ';
            ++lineLength;
        }
        out += word;
        lineLength += word.size();
        lineEmpty = false;
    }
    return out;
}

std::string usageMessage(const CLI::App& app, const CLI::Error& error) {
    // Without arguments, get_subcommands() returns the subcommands that were parsed, not those
    // declared; it is empty when the error came before any command was recognised.
    const auto parsed = app.get_subcommands();
    const CLI::App* command = parsed.empty() ? nullptr : parsed.front();
    const std::string help = command ? "zelnor-cli " + command->get_name() + " --help" : "zelnor-cli --help";
    return problemOf(app, command, error) + "\nRun '" + help + "' for " +
           (command ? "its options" : "the commands") + ".\n";
}

// Returns an empty string when `value` is a whole number from low to high, both included, and
// otherwise the text of the problem.
std::string numberProblem(const std::string& value, unsigned low, unsigned high) {
    const std::string range = "N, " + std::to_string(low) + " to " + std::to_string(high);
    unsigned number = 0;
    const char* end = value.data() + value.size();
    const auto [stop, problem] = std::from_chars(value.data(), end, number);
    // The whole value must be digits: "12x" stops early, and "-1" fails because from_chars takes
    // no minus sign for an unsigned. A number too large for unsigned is still a number and is left
    // to the range test.
    if (value.empty() || stop != end || (problem != std::errc() && problem != std::errc::result_out_of_range))
        return shownArgument(value) + " is no number (" + range + ")";
    // On overflow from_chars leaves `number` at 0, which would pass when low is 0, so the error
    // code is tested as well.
    if (problem == std::errc::result_out_of_range || number < low || number > high)
        return shownArgument(value) + " is out of range (" + range + ")";
    return {};
}

} // namespace zelnor::cli
