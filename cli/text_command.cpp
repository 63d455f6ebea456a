// The "text" subcommand: every form file of a folder tree into a text file of control records.
#include "cli/commands.h"
#include "cli/stderr_feedback.h"
#include "cli/text_options.h"

#include <CLI/CLI.hpp>
#include <memory>

namespace zelnor::cli {

void addTextCommand(CLI::App& app, CommandRun& run) {
    auto* command = app.add_subcommand(
        "text", "List the controls of every .frm file under FOLDER into a text file, one record a line");
    auto inputs = std::make_shared<listing::TextListInputs>();
    // A script given a mistyped folder fails, rather than passing with an empty listing.
    inputs->missingFolderIsError = true;
    addTextOptions(*command, *inputs);
    auto quiet = std::make_shared<bool>(false);
    addQuietOption(*command, *quiet);
    command->callback([inputs, quiet, &run] {
        run = [inputs, quiet] {
            StderrFeedback feedback(*quiet);
            listing::TextListState state;
            // A listing that missed a folder or a form file is no complete one, though it finishes.
            const auto result = listing::MakeTextList(*inputs, state, feedback);
            return result.finished && result.listingErrors == 0 ? 0 : 1;
        };
    });
}

} // namespace zelnor::cli
