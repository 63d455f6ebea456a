#pragma once
// The rule by which the output browse turns the name held by the save dialog into the text of the
// output file box.
#include <string>
#include <string_view>

namespace zelnor::app {

// "xls" in spreadsheet mode, "txt" in text mode.
std::string_view outputExtension(bool spreadsheetMode);

// `fileName` unchanged when its last three characters (all of it when shorter) equal the mode's
// extension exactly, letter case included and without the dot; otherwise `fileName` followed by
// ".xls" or ".txt". So "list" gives "list.txt", "mytxt" stays, and "LIST.TXT" gives "LIST.TXT.txt".
// In spreadsheet mode a name ending in ".xlsx", in any letter case, stays as well: the workbook is
// then saved in that format. With `chosenFilter` "*.xlsx" in spreadsheet mode, a name that does not
// stay is followed by ".xlsx" instead, so that the file type chosen in the dialog is the one saved.
std::string outputFileName(std::string_view fileName, bool spreadsheetMode,
                           std::string_view chosenFilter = {});

// The output dialog's filter: the mode's pattern, and in spreadsheet mode ".xlsx" as well, one
// pattern a choice, separated by ";;".
std::string outputFilter(bool spreadsheetMode);

} // namespace zelnor::app
