// The "text" subcommand: every form file of a folder tree into a text file of control records.
#include "cli/commands.h"
#include "cli/stderr_feedback.h"
#include "listing/make_text_list.h"

#include <CLI/CLI.hpp>
#include <memory>

namespace zelnor::cli {

void addTextCommand(CLI::App& app, CommandRun& run) {
    auto* command = app.add_subcommand(
        "text", "List the controls of every .frm file under FOLDER into a text file, one record a line");
    auto inputs = std::make_shared<listing::TextListInputs>();
    command->add_option("FOLDER", inputs->folder, "The folder to search for .frm files")->required();
    command
        ->add_option("-o,--output", inputs->outputFile, "The text file to write (an existing one is emptied)")
        ->required();
    command->add_flag_callback(
        "--no-recursive", [inputs] { inputs->recursive = false; },
        "Read only FOLDER itself, not the folders below it");
    command->footer("Status and message texts go to stderr. Exit status: 0 when the run finished (also when\n"
                    "no form file was found), 1 when an error ended it, 2 on a usage error.");
    command->callback([inputs, &run] {
        run = [inputs] {
            StderrFeedback feedback;
            listing::TextListState state;
            return listing::MakeTextList(*inputs, state, feedback).finished ? 0 : 1;
        };
    });
}

} // namespace zelnor::cli
