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
std::string outputFileName(std::string_view fileName, bool spreadsheetMode);

} // namespace zelnor::app
