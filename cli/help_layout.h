#pragma once
// How zelnor-cli lays out its help and words its usage errors, for every subcommand alike.
#include <memory>
#include <string>
#include <string_view>

namespace CLI {
class App;
class Error;
class Formatter;
} // namespace CLI

namespace zelnor::cli {

// The widest line the help prints.
inline constexpr std::size_t kHelpColumns = 80;

// A formatter for `app` and its subcommands: texts flowed into lines of at most kHelpColumns (a
// single line break in a help text is a space, an empty line a paragraph break), each option named
// with its value's name alone; defaults and ranges are told in the descriptions.
std::shared_ptr<CLI::Formatter> helpFormatter();

// `text` flowed into lines of at most `width` characters, each line after the first (and the first
// too, with `indentFirst`) indented by `indent` spaces; a word longer than a line stands alone.
std::string flowed(std::string_view text, std::size_t indent, std::size_t width, bool indentFirst);

// The message of a usage error met parsing a command line with `app` (main's parser), in our words:
// what was wrong, naming the argument as given (control characters made visible), and a line telling
// where the help is. Ends with a line end.
std::string usageMessage(const CLI::App& app, const CLI::Error& error);

// A check for an option that takes a whole number from `low` to `high`: what it says of any other
// value names the value, as given.
std::string numberProblem(const std::string& value, unsigned low, unsigned high);

} // namespace zelnor::cli
