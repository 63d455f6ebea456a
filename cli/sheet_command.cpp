// The "sheet" subcommand: one form file into a workbook.
#include "cli/commands.h"
#include "cli/sheet_options.h"
#include "cli/stderr_feedback.h"

#include <CLI/CLI.hpp>
#include <memory>

namespace zelnor::cli {

void addSheetCommand(CLI::App& app, CommandRun& run) {
    auto* command = app.add_subcommand(
        "sheet",
        "List the controls of one form file into a workbook: a heading row, then one row per control\n"
        "and per list item");
    auto inputs = std::make_shared<sheet::ExcelListInputs>();
    addSheetOptions(*command, *inputs);
    auto quiet = std::make_shared<bool>(false);
    addQuietOption(*command, *quiet);
    command->callback([inputs, quiet, &run] {
        run = [inputs, quiet] {
            StderrFeedback feedback(*quiet);
            return sheet::MakeExcelList(*inputs, feedback).finished ? 0 : 1;
        };
    });
}

} // namespace zelnor::cli
