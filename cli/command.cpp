/*
 * Fills a command's options from an argument list, through a temporary parser that knows this one
 * subcommand.
 */
#include "cli/command.h"

#include <CLI/CLI.hpp>

namespace zelnor::cli {

void parseArguments(Command& command, const std::vector<std::string>& arguments) {
    CLI::App app;
    command.addTo(app);
    // The name selects the subcommand; without it `app` would not know the options that follow.
    std::vector<std::string> commandLine{std::string(command.name())};
    commandLine.insert(commandLine.end(), arguments.begin(), arguments.end());
    // CLI11 takes the arguments last first.
    app.parse(std::vector<std::string>(commandLine.rbegin(), commandLine.rend()));
}

} // namespace zelnor::cli
