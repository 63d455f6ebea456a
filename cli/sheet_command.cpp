// The "sheet" subcommand: one form file into a workbook.
#include "cli/sheet_command.h"

#include "base/run_feedback.h"
#include "cli/shared_options.h"

#include <CLI/CLI.hpp>
#include <array>
#include <optional>
#include <string>

namespace zelnor::cli {

namespace {

// "10,17.71,...": the default widths as --widths takes them.
std::string defaultWidthsList() {
    // Built from the run's own constants, so the help cannot drift from them, and joined with the
    // same commas that splitWidths cuts at.
    std::string list;
    for (const auto width : sheet::kDefaultColumnWidths)
        list += (list.empty() ? "" : ",") + std::string(width);
    return list;
}

// The six width texts of a comma-separated list, each kept as typed (the run tells a width it cannot
// use); nothing when the list does not hold exactly six.
std::optional<std::array<std::string, 6>> splitWidths(const std::string& list) {
    // Only the commas are counted, so an empty width between two of them is accepted here: ",,,,,"
    // gives six empty texts.
    std::array<std::string, 6> widths;
    std::size_t start = 0;
    for (std::size_t index = 0; index < widths.size(); ++index) {
        const std::size_t comma = list.find(',', start);
        const bool last = index + 1 == widths.size();
        // A comma must follow each of the first five widths and none may follow the sixth.
        // "10,17,8" fails at index 2, where no comma is left; a list of seven fails at index 5,
        // where one still is.
        if (last != (comma == std::string::npos))
            return std::nullopt;
        // In "10,17.71,8,9,9,9" index 1 starts at 3 and finds its comma at 8, so it takes five
        // characters, "17.71", and the next width starts at 9.
        widths[index] = list.substr(start, last ? std::string::npos : comma - start);
        // After the sixth width comma is npos and this wraps to 0, which is never read because the
        // loop ends.
        start = comma + 1;
    }
    return widths;
}

} // namespace

// Binds each option to m_inputs or to the shared options by reference or through this, so the
// command object must stay alive and in place until the parse is over. run() has its inputs only
// after that.
CLI::App& SheetCommand::addTo(CLI::App& app) {
    auto* command = app.add_subcommand(
        "sheet",
        "List the controls of one form file into a workbook: a heading row, then one row per control\n"
        "and per list item");
    // Neither this path nor the output's has a check attached, so the parse demands only that both
    // are given; whether they can be used shows in the run.
    command->add_option("FORM", m_inputs.formFile, "The form file (.frm) to list (required)")->required();
    command
        ->add_option(
            "-o,--output", m_inputs.workbookFile,
            "The workbook to write (required): a name ending .xlsx is saved as Office Open XML, any\n"
            "other as an Excel 97-2003 workbook (.xls). An existing file is replaced only when the run\n"
            "finishes")
        ->required()
        ->type_name("WORKBOOK");
    // The callbacks of these switches run only when the switch is given; otherwise the field keeps
    // the default that ExcelListInputs gave it.
    command->add_flag_callback(
        "--no-bold", [this] { m_inputs.headingBold = false; }, "Leave the heading row in the normal font");
    command->add_flag_callback(
        "--no-repeat-heading", [this] { m_inputs.headingOnEachPage = false; },
        "Write the heading row only once, not at the top of every printed page");
    command->add_flag_callback(
        "--no-wrap", [this] { m_inputs.wrapText = false; }, "Do not wrap long texts inside their cells");
    command->add_flag_callback(
        "--portrait", [this] { m_inputs.portrait = true; },
        "Print in portrait orientation (landscape when not given)");
    // The validator runs before the function, so the function sees only a list of six.
    command
        ->add_option_function<std::string>(
            "--widths", [this](const std::string& list) { m_inputs.columnWidths = *splitWidths(list); },
            "The six column widths, in characters, separated by commas; default " + defaultWidthsList())
        ->check(
            [](const std::string& list) {
                // The list is split once here to judge it and again in the function above to store
                // it. A wrong count thus ends as a usage error, before the empty optional could be
                // dereferenced.
                return splitWidths(list) ? std::string()
                                         : "\"" + base::visibleText(list) + "\" is no list of six widths";
            },
            "")
        ->type_name("W1,W2,W3,W4,W5,W6");
    addEncodingOption(
        *command, m_inputs.encoding,
        "The form file's code page, as iconv names it (CP1256, CP936, CP950 ...); decided from\n"
        "the form's own text when not given, and shown on stderr with the reason");
    command->add_flag_callback(
        "--frx", [this] { m_inputs.resolveFrx = true; },
        "Write a caption or tool tip stored in the .frx file beside the form as its text, line\n"
        "breaks kept, instead of the reference the form holds");
    command->footer(
        "Status and message texts go to stderr: on a terminal the controls' progress on one line,\n"
        "otherwise one text a line.\n\n"
        "Exit status: 0 when the workbook was saved, 1 when an error ended the run (no workbook is\n"
        "written then), 2 on a usage error.");
    addQuietOption(*command, sharedOptions());
    return *command;
}

// Reads m_inputs without changing them. main returns this value as the exit status, so a run that
// did not finish must not give 0.
int SheetCommand::run(base::RunFeedback& feedback) const {
    return sheet::MakeExcelList(m_inputs, feedback).finished ? 0 : 1;
}

} // namespace zelnor::cli
