#pragma once
// The single-form spreadsheet export: the controls of one form file written as the rows of a new
// workbook, saved under a chosen name.
#include "base/run_feedback.h"
#include "forms/form_decoding.h"
#include "forms/frx_text.h"
#include "workbook/worksheet.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelnor::sheet {

// The widths of columns 1 to 6, in characters, as the width boxes show them at the start.
inline constexpr std::array<std::string_view, 6> kDefaultColumnWidths{"10",    "17.71", "31.29",
                                                                      "28.29", "13",    "28"};

// The window's names of the two fields, by which a run's messages name them.
inline constexpr std::string_view kFormFileField = "Form File";
inline constexpr std::string_view kWorkbookField = "Excell Filename";

// kDefaultColumnWidths as texts.
inline std::array<std::string, 6> defaultColumnWidths() {
    std::array<std::string, 6> widths;
    for (std::size_t column = 0; column < widths.size(); ++column)
        widths[column] = kDefaultColumnWidths[column];
    return widths;
}

// What a spreadsheet run reads from its front end at the moment it starts; the window and the
// command line fill it the same way. Texts are UTF-8.
struct ExcelListInputs {
    std::string formFile;          // Text1
    std::string workbookFile;      // Text3
    bool headingBold = true;       // "Heading Bold"
    bool headingOnEachPage = true; // "Heading On Each Page"
    bool wrapText = true;          // "Wrap Text"
    bool portrait = false;         // Option2 "Portrait" selected; landscape otherwise
    // The six width boxes' texts, column 1 to 6, as typed.
    std::array<std::string, 6> columnWidths = defaultColumnWidths();
    // The form file's code page (an iconv name); decided from the form when not given.
    std::optional<std::string> encoding;
    // Captions and tool tips that name their place in the .frx file beside the form are replaced by
    // the text stored there.
    bool resolveFrx = false;

    bool operator==(const ExcelListInputs&) const = default;
};

struct ExcelListResult {
    // True when the workbook was saved and "Done!" shown.
    bool finished = false;
    // The message of the error that ended the run, when one did (already shown through feedback).
    std::optional<std::string> error;
    // The code page the form was read in, and why, when the run finished.
    std::optional<forms::CodePage> codePage;
};

// Runs the export. Talks back only through `feedback`: the busy pointer for the whole run, the
// status texts (the form's code page and why it was chosen, each control's name, caption or tool tip
// followed by "..done", "...Saving: " and the workbook's name, then "...Finished") and the message
// "Done!". An error that ends the run is shown as a
// message naming the error and, when it arose in the form file, the file and line; the form file is closed,
// the workbook is discarded unsaved (a workbook of the chosen name that exists already stays as it was) and
// the status is left without "...Finished". An empty form file or workbook name ends the run at once,
// naming the field.
ExcelListResult MakeExcelList(const ExcelListInputs& inputs, base::RunFeedback& feedback);

// The window's last status text after a finished run: "Done! (" followed by the code page the form
// was read in, why it was chosen and a pointer to zelnor-cli --encoding, closed by ")". The command
// line names the page at the start of the run already and has no status line to keep it in.
std::string doneStatus(const forms::CodePage& codePage);

// The scan at the heart of the run: reads `formFile` up to its first attribute line and writes one
// row per control, and one per further list item, into `sheet` below its heading row. Its errors
// go to the caller unlocated. With `resolveFrx`, a caption or tool tip stored in the .frx file beside
// the form is written as its text, line breaks kept; one that cannot be resolved is written as the
// reference reads, with a warning; the .frx files are read within `frxBounds` (links only into the
// form's folder by default), and one that is the output ends the scan with that error. Each status
// text tells the control's place among `controlCount` controls (0 when they were not counted).
void WriteControlRows(forms::FormFileReader& formFile, workbook::Worksheet& sheet,
                      base::RunFeedback& feedback, bool resolveFrx = false, std::int64_t controlCount = 0,
                      const forms::FrxBounds& frxBounds = {});

// The number of controls WriteControlRows will meet in the form file at `path`: its block starts
// up to its first attribute line, counted on the bytes without decoding them, so only a form in an
// ASCII-compatible code page is counted. 0 when the file cannot be read.
std::int64_t countControlBlocks(const std::string& path);

} // namespace zelnor::sheet
