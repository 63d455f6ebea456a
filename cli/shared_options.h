#pragma once
// The options that every subcommand declares, with one name, one check and one meaning for all.
#include <optional>
#include <string>

namespace CLI {
class App;
class Option;
} // namespace CLI

namespace zelnor::cli {

// What every subcommand's parse fills in besides its run's inputs.
struct SharedOptions {
    bool quiet = false; // --quiet: no status texts; messages and errors are still shown

    bool operator==(const SharedOptions&) const = default;
};

// Declares --quiet on `command`, filling `shared`, which must outlive the parse.
void addQuietOption(CLI::App& command, SharedOptions& shared);

// Declares --encoding NAME on `command` with `help`: a name iconv does not know is a usage error, and
// an empty one leaves `encoding` unset, as leaving the option out does, so that the page is decided.
// The subcommands keep the code page in their own inputs, and tell in `help` what it applies to.
CLI::Option* addEncodingOption(CLI::App& command, std::optional<std::string>& encoding,
                               const std::string& help);

} // namespace zelnor::cli
