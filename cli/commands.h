#pragma once
// The subcommands of zelnor-cli. Each adds itself to the parser and sets `run` to what runs it once
// the command line has been parsed; `run` returns the exit status (0 finished, 1 ended by an error).
#include <functional>

namespace CLI {
class App;
}

namespace zelnor::cli {

using CommandRun = std::function<int()>;

void addTextCommand(CLI::App& app, CommandRun& run);
void addSheetCommand(CLI::App& app, CommandRun& run);

// Declares --quiet on `command`: status texts are left out, messages and errors still shown.
void addQuietOption(CLI::App& command, bool& quiet);

} // namespace zelnor::cli
