// The "sheet" subcommand: one form file into a workbook.
#include "cli/commands.h"

#include <CLI/CLI.hpp>
#include <cstdio>

namespace zelnor::cli {

void addSheetCommand(CLI::App& app, CommandRun& run) {
    auto* command = app.add_subcommand("sheet", "List the controls of one form file into a workbook");
    command->callback([&run] {
        run = [] {
            std::fputs("zelnor-cli sheet: not available in this build\n", stderr);
            return 1;
        };
    });
}

} // namespace zelnor::cli
