// The "text" subcommand: every form file of a folder tree into a text file of control records.
#include "cli/text_command.h"

#include "cli/shared_options.h"

#include <CLI/CLI.hpp>
#include <string>

namespace zelnor::cli {

CLI::App& TextCommand::addTo(CLI::App& app) {
    // A script given a mistyped folder fails, rather than passing with an empty listing.
    m_inputs.missingFolderIsError = true;
    auto* command = app.add_subcommand(
        "text", "List the controls of every .frm file under FOLDER into a text file, one record a line");
    command->add_option("FOLDER", m_inputs.folder, "The folder to search for .frm files")->required();
    command
        ->add_option("-o,--output", m_inputs.outputFile,
                     "The text file to write (an existing one is emptied)")
        ->required();
    command->add_flag_callback(
        "--no-recursive", [this] { m_inputs.recursive = false; },
        "Read only FOLDER itself, not the folders below it");
    auto* utf8 = command->add_flag_callback(
        "--utf8", [this] { m_inputs.reading.utf8 = true; },
        "Write the listing in UTF-8, each form decoded from its own code page (see --encoding);\n"
        "without it every form's bytes are written as they stand");
    addEncodingOption(
        *command, m_inputs.reading.encoding,
        "With --utf8: the code page of every form, as iconv names it (CP1256, CP936, CP950 ...);\n"
        "decided for each form from its own text when not given")
        ->needs(utf8);
    command->add_flag_callback(
        "--frx", [this] { m_inputs.reading.resolveFrx = true; },
        "List a caption or tool tip stored in the .frx file beside its form as its text (each line\n"
        "break one space) instead of the reference the form holds");
    command
        ->add_option("-j,--jobs", m_inputs.jobs,
                     "Threads that read and scan the form files ahead of the one writing their records\n"
                     "(default: two for three cores, at most 12); 1 reads them one after another, as\n"
                     "--utf8 and --frx do. The output is the same whatever the number")
        ->check(CLI::Range(1u, 256u))
        ->default_str(std::to_string(m_inputs.jobs));
    command->footer("Status and message texts go to stderr: on a terminal the files' progress on one line,\n"
                    "otherwise one text a line. Exit status: 0 when the run finished and no error was\n"
                    "reported (also when no form file was found), 1 when an error ended the run or the\n"
                    "listing reported one (\"... In ListFiles\": a folder it could not read, a 32,768th\n"
                    "form file), 2 on a usage error.");
    addQuietOption(*command, sharedOptions());
    return *command;
}

int TextCommand::run(base::RunFeedback& feedback) const {
    listing::TextListState state;
    // A listing that missed a folder or a form file is no complete one, though it finishes.
    const auto result = listing::MakeTextList(m_inputs, state, feedback);
    return result.finished && result.listingErrors == 0 ? 0 : 1;
}

} // namespace zelnor::cli
