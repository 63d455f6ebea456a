// The "apply" subcommand: the edited texts of a CSV or JSON Lines listing written back into copies of
// the forms it lists.
#include "cli/apply_command.h"

#include "base/run_feedback.h"
#include "cli/shared_options.h"

#include <CLI/CLI.hpp>

namespace zelnor::cli {

// The options write into m_inputs and the returned subcommand belongs to `app`. The parser rules
// out some combinations of flags here, but the rule that one of -o, --in-place or --check must be
// given is tested in run().
CLI::App& ApplyCommand::addTo(CLI::App& app) {
    auto* command = app.add_subcommand(
        "apply", "Write the captions, tool tips and column headings edited in a CSV or JSON Lines listing\n"
                 "back into copies of the forms it lists, or into the forms themselves");
    // CLI11 fills positionals in the order they are declared, so FOLDER has to stay ahead of
    // TRANSLATIONS; swapping the two calls would swap the arguments on the command line.
    command
        ->add_option("FOLDER", m_inputs.folder,
                     "The folder, or the .vbp project or .vbg project group, that was listed (required)")
        ->required();
    command
        ->add_option("TRANSLATIONS", m_inputs.translations,
                     "A CSV or JSON Lines listing of FOLDER written by the text command, its texts edited\n"
                     "(a UTF-8 byte order mark at its start is passed over; required)")
        ->required();
    // Not marked required(), because whether it is needed depends on the two flags below. The type
    // name stands after the option in the help and is also the word problemOf() uses when the
    // value is missing.
    auto* output = command
                       ->add_option("-o,--output", m_inputs.outputFolder,
                                    "The folder that receives every changed form at its path below FOLDER,\n"
                                    "and nothing else; neither FOLDER nor inside it (required unless\n"
                                    "--in-place or --check)")
                       ->type_name("OUTFOLDER");
    auto* check = command->add_flag("--check", m_inputs.check,
                                    "Check every row and report what would change (\"N texts in M form\n"
                                    "files\"), writing nothing");
    // CLI11 records an exclusion on both options, so -o with --check is a usage error in either
    // order and `check` needs no call of its own.
    output->excludes(check);
    command->add_flag("--frx", m_inputs.resolveFrx,
                      "TRANSLATIONS was listed with --frx: a caption or tool tip stored in a .frx file is\n"
                      "matched as its text, and an edited one is added to a copy of that .frx file");
    // The pointer is kept for the two rules that follow: no -o beside it, and no --verbose without
    // it. No rule ties it to --check, so the parser accepts those two together.
    auto* inPlace = command->add_flag(
        "--in-place", m_inputs.inPlace,
        "Replace the forms in FOLDER themselves: each new form is written beside its form first,\n"
        "and none is replaced when one changed since it was listed");
    inPlace->excludes(output);
    // Given alone, --verbose raises CLI::RequiresError, which usageMessage() words as "--verbose
    // is only for --in-place: give that too".
    command->add_flag("--verbose", m_inputs.verbose, "With --in-place: name each form as it is replaced")
        ->needs(inPlace);
    addEncodingOption(*command, m_inputs.encoding,
                      "The code page of every form, as iconv names it; decided for each form as the\n"
                      "listing decides it when not given");
    // With the formatter from helpFormatter(), the single line breaks in this text become spaces
    // and the lines are wrapped anew; the double ones separate paragraphs and must stay double.
    command->footer(
        "Rows are matched to the forms by file, line, control, index and column. A row for a file\n"
        "that is not listed under FOLDER, for a line that no longer holds its control, given twice,\n"
        "or with a text the form's code page cannot hold is an error naming its line in\n"
        "TRANSLATIONS, and then nothing is written. Only the changed values are replaced; every\n"
        "other byte of a form stays as it was. A caption or tool tip holding a line break, or that\n"
        "would make its line longer than 255 characters, is added to a copy of the form's .frx\n"
        "file (one named after a .frm form that has none), its line breaks as CR LF, and the\n"
        "property refers to it; the old bytes of the .frx file stay where they were, so OUTFOLDER\n"
        "also receives the .frx file beside its form. Not written back: such a column heading, and\n"
        "a form stored as UTF-16 or UTF-32.\n\n"
        "With --in-place, the .frx files and then the forms are replaced where they are; a form\n"
        "reached through a symbolic link is replaced where the link leads, and the link stays. A\n"
        "rename that fails after others names the files already replaced; the others stay as they\n"
        "were, and a temporary folder that cannot be removed is named.\n\n"
        "Exit status: 0 when the run finished (also with \"Nothing to change\"), 1 when an error\n"
        "ended it, 2 on a usage error.");
    // This goes into the base class's options, not m_inputs, so run() does not look at it; a
    // caller reads it through shared().
    addQuietOption(*command, sharedOptions());
    return *command;
}

// Expects the parse to have filled m_inputs. The result is 0 or 1; status 2 belongs to parse
// errors, which end before this is reached.
int ApplyCommand::run(base::RunFeedback& feedback) const {
    // The parse lets "apply FOLDER TRANSLATIONS" through without a destination, and an output
    // folder given as an empty string too. Both stop here, before applyTranslations() is called.
    if (!m_inputs.check && !m_inputs.inPlace && m_inputs.outputFolder.empty()) {
        feedback.showMessage("Error 52: Bad file name or number (OUTFOLDER is empty: give -o OUTFOLDER, "
                             "--in-place or --check)");
        return 1;
    }
    return listing::applyTranslations(m_inputs, feedback).finished ? 0 : 1;
}

} // namespace zelnor::cli
