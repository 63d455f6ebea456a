#pragma once
// The Office Open XML (.xlsx) writer, through libxlsxwriter. It writes `sheet` as the one worksheet
// of a workbook into the file `path` exactly (saveWorkbook saves under a temporary name and renames),
// with the engine's page setup, column widths, row heights, bold rows, wrapped text and manual page
// breaks. A failure is error 1004 naming the reason; cell text is always stored as text, never as a
// formula. The file is read back once written (checkWrittenXlsx), since libxlsxwriter does not
// notice when writing its own temporary files fails.
// A cell takes every text the worksheet holds: one whose escaped form is too long for libxlsxwriter
// is put into the worksheet part afterwards (rewriteZipPart), only in a workbook that has one.
#include "workbook/worksheet.h"

#include <string>

namespace zelnor::workbook {

// Where the writer puts what it writes besides the workbook: libxlsxwriter's temporary files (each
// unlinked as soon as it is made) go into `folder`, the rewrite's copy is the new file `copy`.
struct XlsxScratch {
    std::string folder;
    std::string copy;
};

void writeXlsx(const Worksheet& sheet, const std::string& path, const XlsxScratch& scratch);

// As above, the scratch files beside `path`: its folder, and `path` with ".copy" appended.
void writeXlsx(const Worksheet& sheet, const std::string& path);

} // namespace zelnor::workbook
