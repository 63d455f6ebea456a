/*
 * Declares the --quiet flag, bound by reference to a bool that must outlive the parse.
 */
#include "cli/commands.h"

#include <CLI/CLI.hpp>

namespace zelnor::cli {

void addQuietOption(CLI::App& command, bool& quiet) {
    command.add_flag("--quiet", quiet, "Print no status texts, only messages and errors");
}

} // namespace zelnor::cli
