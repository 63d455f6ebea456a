// The "sheet" subcommand: one form file into a workbook.
#include "cli/commands.h"
#include "cli/stderr_feedback.h"
#include "sheet/form_decoding.h"
#include "sheet/make_excel_list.h"

#include <CLI/CLI.hpp>
#include <array>
#include <memory>
#include <optional>
#include <string>

namespace zelnor::cli {

namespace {

// The six width texts of a comma-separated list, each kept as typed (the run tells a width it cannot
// use); nothing when the list does not hold exactly six.
std::optional<std::array<std::string, 6>> splitWidths(const std::string& list) {
    std::array<std::string, 6> widths;
    std::size_t start = 0;
    for (std::size_t index = 0; index < widths.size(); ++index) {
        const std::size_t comma = list.find(',', start);
        const bool last = index + 1 == widths.size();
        if (last != (comma == std::string::npos))
            return std::nullopt;
        widths[index] = list.substr(start, last ? std::string::npos : comma - start);
        start = comma + 1;
    }
    return widths;
}

} // namespace

void addSheetCommand(CLI::App& app, CommandRun& run) {
    auto* command = app.add_subcommand(
        "sheet",
        "List the controls of one form file into a workbook: a heading row, then one row per control\n"
        "and per list item");
    auto inputs = std::make_shared<sheet::ExcelListInputs>();
    auto widths = std::make_shared<std::string>();
    auto encoding = std::make_shared<std::string>();

    command->add_option("FORM", inputs->formFile, "The form file (.frm) to list")->required();
    command
        ->add_option(
            "-o,--output", inputs->workbookFile,
            "The workbook to write: a name ending .xlsx is saved as Office Open XML, any other as an\n"
            "Excel 97-2003 workbook (.xls). An existing file is replaced only when the run finishes")
        ->required();
    command->add_flag_callback(
        "--no-bold", [inputs] { inputs->headingBold = false; }, "Leave the heading row in the normal font");
    command->add_flag_callback(
        "--no-repeat-heading", [inputs] { inputs->headingOnEachPage = false; },
        "Write the heading row only once, not at the top of every printed page");
    command->add_flag_callback(
        "--no-wrap", [inputs] { inputs->wrapText = false; }, "Do not wrap long texts inside their cells");
    command->add_flag_callback(
        "--portrait", [inputs] { inputs->portrait = true; },
        "Print in portrait orientation (landscape when not given)");
    command
        ->add_option("--widths", *widths,
                     "The six column widths, in characters, separated by commas\n"
                     "(default 10,17.71,31.29,28.29,13,28)")
        ->check(
            [](const std::string& list) { return splitWidths(list) ? std::string() : "six widths wanted"; },
            "")
        ->type_name("W1,W2,W3,W4,W5,W6");
    command
        ->add_option("--encoding", *encoding,
                     "The form file's code page, as iconv names it (WINDOWS-1256, GBK, BIG5 ...);\n"
                     "detected from the file when not given")
        ->check(
            [](const std::string& name) {
                return sheet::isKnownEncoding(name) ? std::string() : "unknown encoding: " + name;
            },
            "")
        ->type_name("NAME");
    command->footer(
        "Status and message texts go to stderr, one a line. Exit status: 0 when the workbook was\n"
        "saved, 1 when an error ended the run (no workbook is written then), 2 on a usage error.");

    command->callback([inputs, widths, encoding, &run] {
        if (const auto list = splitWidths(*widths); list && !widths->empty())
            inputs->columnWidths = *list;
        if (!encoding->empty())
            inputs->encoding = *encoding;
        run = [inputs] {
            StderrFeedback feedback;
            return sheet::MakeExcelList(*inputs, feedback).finished ? 0 : 1;
        };
    });
}

} // namespace zelnor::cli
