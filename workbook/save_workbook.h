#pragma once
// Saving a worksheet as a workbook file.
#include "workbook/worksheet.h"

#include <string>

namespace zelnor::workbook {

// Writes `sheet` as the one worksheet of a workbook under `fileName`: a name ending ".xlsx" (any
// letter case) as Office Open XML, any other as an Excel 97-2003 workbook. Numbers are written with
// "." whatever the locale. The file is written under a temporary name in the target's folder, flushed
// to the disk and renamed over the target only when complete, so a failed save (error 1004 naming the
// reason) leaves an existing file of that name as it was.
void saveWorkbook(const Worksheet& sheet, const std::string& fileName);

} // namespace zelnor::workbook
