// The "text" subcommand: every form file of a folder tree into a text file of control records.
#include "cli/text_command.h"

#include "base/run_feedback.h"
#include "cli/help_layout.h"
#include "cli/shared_options.h"

#include <CLI/CLI.hpp>
#include <string>

namespace zelnor::cli {

// Binds each option to a field of m_inputs, by reference or through a callback that captures
// `this`, and reads nothing yet: the values arrive when `app` parses its command line. This object
// must therefore stay alive, at the same address, until the parse is over. The returned subcommand
// is owned by `app`. An option left out keeps the default that TextListInputs gives its field.
CLI::App& TextCommand::addTo(CLI::App& app) {
    // A script given a mistyped folder fails, rather than passing with an empty listing.
    m_inputs.missingFolderIsError = true;
    auto* command = app.add_subcommand(
        "text", "List the controls of every .frm file under FOLDER into a text file, one record a line");
    command
        ->add_option("FOLDER", m_inputs.folder,
                     "The folder to search for .frm files, or a .vbp project or .vbg project group whose\n"
                     "forms, user controls, property pages and user documents are listed in its order\n"
                     "(required)")
        ->required();
    // A lone "-" is stored here like a file name; run() is what turns it into standard output.
    command
        ->add_option("-o,--output", m_inputs.outputFile,
                     "The text file to write (required; an existing one is emptied); - for standard output")
        ->required()
        ->type_name("FILE");
    command
        ->add_option_function<std::string>(
            "--format",
            [this](const std::string& name) {
                // CLI11 runs the check below before this callback, so a name that reaches it has
                // already been recognised; the test only keeps an empty optional from being
                // dereferenced.
                if (const auto format = listing::formatNamed(name))
                    m_inputs.format = *format;
            },
            "tilde, csv or jsonl, default tilde: the listing's own records, the form's bytes as they stand\n"
            "(unless --utf8); CSV (RFC 4180) with a header row; or one JSON object a line. CSV and JSON\n"
            "Lines are UTF-8, decoded as --utf8 decodes, and name each record's file and line")
        ->check(
            [](const std::string& name) {
                // For CLI11 an empty string accepts the value and anything else is the text of a
                // usage error. So "csv" passes, while "xml" ends the parse before m_inputs.format
                // is touched. The name goes through visibleText because it is echoed to the
                // terminal as the user typed it.
                return listing::formatNamed(name)
                           ? std::string()
                           : "\"" + base::visibleText(name) + "\" is no format (tilde, csv or jsonl)";
            },
            "")
        ->type_name("FORMAT");
    // The list is parsed twice by the same function, once to check it and once to store it, so
    // what is accepted and what is stored cannot differ. One unusable list refuses the whole
    // command line.
    command
        ->add_option_function<std::string>(
            "--kinds",
            [this](const std::string& list) {
                if (const auto kinds = listing::formKindsNamed(list))
                    m_inputs.kinds = *kinds;
            },
            "The kinds of file to list, comma separated: frm, ctl (user controls), pag (property pages),\n"
            "dob (user documents); default frm. A .ctl, .pag or .dob file is listed only when it holds a\n"
            "form description (a VERSION line, then a UserControl, PropertyPage, UserDocument, Form or\n"
            "MDIForm block) and passed over otherwise, as a data-load control file is")
        ->check(
            [](const std::string& list) {
                return listing::formKindsNamed(list)
                           ? std::string()
                           : "\"" + base::visibleText(list) + "\" is no list of kinds (frm, ctl, pag, dob)";
            },
            "")
        ->type_name("LIST");
    command->add_flag("--keep-going", m_inputs.keepGoing,
                      "Report a form that cannot be read to its end, leave its records out and go on with\n"
                      "the next; the run ends with a summary line and exit status 1 when any form failed");
    // A callback, since the field holds the opposite of the flag: binding it directly would store
    // true when the flag is given.
    command->add_flag_callback(
        "--no-recursive", [this] { m_inputs.recursive = false; },
        "Read only FOLDER itself, not the folders below it (no meaning for a project)");
    // The option's pointer is kept because --encoding below names it as a requirement, so this
    // flag has to be declared first.
    auto* utf8 = command->add_flag_callback(
        "--utf8", [this] { m_inputs.reading.utf8 = true; },
        "Write the listing in UTF-8, each form decoded from its own code page (see --encoding);\n"
        "without it every form's bytes are written as they stand");
    // needs() makes --encoding without --utf8 a usage error, rather than a setting silently
    // without effect.
    addEncodingOption(
        *command, m_inputs.reading.encoding,
        "With --utf8: the code page of every form, as iconv names it (CP1256, CP936, CP950 ...);\n"
        "decided for each form from its own text when not given")
        ->needs(utf8);
    command->add_flag_callback(
        "--frx", [this] { m_inputs.reading.resolveFrx = true; },
        "List a caption or tool tip stored in the .frx file beside its form as its text (each line\n"
        "break one space) instead of the reference the form holds");
    // The default in this text is written by hand and not taken from m_inputs.jobs, so a change to
    // either has to be made in the other too. The same holds for the bounds 1 and 256, stated in
    // the text and passed to the check.
    command
        ->add_option("-j,--jobs", m_inputs.jobs,
                     "Threads that read and scan the form files ahead of the one writing their records:\n"
                     "N, 1 to 256, default two fewer than the cores (at least 2, at most 13); 1 reads\n"
                     "them one after another. The output is the same whatever N")
        ->check([](const std::string& value) { return numberProblem(value, 1, 256); }, "")
        ->type_name("N");
    command->footer(
        "Status and message texts go to stderr: on a terminal the files' progress on one line,\n"
        "otherwise one text a line.\n\n"
        "Exit status: 0 when the run finished and no error was reported (also when no form file\n"
        "was found), 1 when an error ended the run or the listing reported one (\"... In\n"
        "ListFiles\": a folder it could not read, a 32,768th form file; with --keep-going a form\n"
        "left out), 2 on a usage error.");
    // --quiet goes to the shared options and not to m_inputs: run() is handed its feedback ready
    // made.
    addQuietOption(*command, sharedOptions());
    return *command;
}

// Works on a copy, as the method is const and inputs() must go on giving what the parse left, "-"
// included.
int TextCommand::run(base::RunFeedback& feedback) const {
    listing::TextListState state;
    listing::TextListInputs inputs = m_inputs;
    // "-" is standard output, which is no file of the tree: it needs none of a file's checks.
    if (inputs.outputFile == "-") {
        // The flag has to be set along with the new name, which on its own would read as the path
        // of a file.
        inputs.toStandardOutput = true;
        inputs.outputFile = "standard output";
    }
    // A listing that missed a folder or a form file is no complete one, though it finishes.
    const auto result = listing::MakeTextList(inputs, state, feedback);
    // All three conditions are needed for 0: a run that finished with one failed file under
    // --keep-going still gives 1. The footer in addTo() describes these values to the user.
    return result.finished && result.listingErrors == 0 && result.failedFiles == 0 ? 0 : 1;
}

} // namespace zelnor::cli
