#pragma once
// The two workbook file formats. Each writes `sheet` as the one worksheet of a workbook into the file
// `path` exactly (the caller saves under a temporary name and renames), with the engine's page setup,
// column widths, row heights, bold rows, wrapped text and manual page breaks. A failure is error 1004
// naming the reason; cell text is always stored as text, never as a formula.
#include "sheet/worksheet.h"

#include <string>

namespace zelnor::sheet {

// Office Open XML (.xlsx), through libxlsxwriter.
void writeXlsx(const Worksheet& sheet, const std::string& path);

// Excel 97-2003 (BIFF8 records in a compound file).
void writeXls(const Worksheet& sheet, const std::string& path);

} // namespace zelnor::sheet
