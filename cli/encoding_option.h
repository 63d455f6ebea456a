#pragma once
// The --encoding option that both subcommands declare: a code page as iconv names it.
#include <optional>
#include <string>

namespace CLI {
class App;
class Option;
} // namespace CLI

namespace zelnor::cli {

// Declares --encoding NAME on `command` with `help`: a name iconv does not know is a usage error, and
// an empty one leaves `encoding` unset, as leaving the option out does, so that the page is decided.
CLI::Option* addEncodingOption(CLI::App& command, std::optional<std::string>& encoding,
                               const std::string& help);

} // namespace zelnor::cli
