#pragma once
// The rows that the export writes for the forms in data/ (below the heading row, before the run puts
// "Form Name" into row 2), for the tests that check the scan in memory and those that read the
// saved workbook back.
#include <array>
#include <string>
#include <vector>

namespace zelnor::test {

// One row as the cells hold it, columns 1 to 6: a number in column 1 shows as "#3", texts as they are.
using Row = std::array<std::string, 6>;

inline const std::vector<Row> kOrdinaryRows{
    {"#0", "frmMain", "frmMain", "Main Window", "", ""},
    {"#1", "frmMain", "cmdOk", "&OK", "  0", "Accept the \"\"changes\"\""},
    {"#2", "frmMain", "cmdOk", "Cancel", "  1", ""},
    {"#3", "frmMain", "lblNote", "", "", ""},
};

inline const std::vector<Row> kListRows{
    {"#0", "frmLists", "frmLists", "Lists", "", ""},    {"#1", "frmLists", "cboColour", "Red", "", ""},
    {"#2", "frmLists", "cboColour", "Green", "", ""},   {"#3", "frmLists", "cboColour", "Blue", "", ""},
    {"#4", "frmLists", "txtName", "", "", "Your name"}, {"#5", "frmLists", "lvwEmpty", "", "", ""},
    {"#6", "frmLists", "chkAgree", "Agree", "", ""},    {"#7", "frmLists", "tabMain", "General", "", ""},
    {"#8", "frmLists", "tabMain", "Advanced", "", ""},  {"#9", "frmLists", "fraGeneral", "Frame", "", ""},
    {"#10", "frmLists", "lvwFiles", "Name", "", ""},    {"#11", "frmLists", "lvwFiles", "Size", "", ""},
    {"#12", "frmLists", "lblStatus", "Ready", "", ""},
};

} // namespace zelnor::test
