#pragma once
// The Excel 97-2003 writer: BIFF8 records in a compound file. It writes `sheet` as the one worksheet
// of a workbook into the file `path` exactly (saveWorkbook saves under a temporary name and renames),
// with the engine's page setup, column widths, row heights, bold rows, wrapped text and manual page
// breaks, and its document properties: the application "Zelnor", the creation time (creationTime())
// and the sheet's title. A failure is error 1004 naming the reason; cell text is always stored as
// text, never as a formula.
#include "workbook/worksheet.h"

#include <string>

namespace zelnor::workbook {

void writeXls(const Worksheet& sheet, const std::string& path);

} // namespace zelnor::workbook
