#pragma once
// Saving a worksheet as a workbook file.
#include "workbook/worksheet.h"

#include <string>
#include <string_view>

namespace zelnor::workbook {

// Writes `sheet` as the one worksheet of a workbook under `fileName`: a name ending ".xlsx" (any
// letter case) as Office Open XML, any other as an Excel 97-2003 workbook. Numbers are written with
// "." whatever the locale. A link at `fileName` is followed to the file it names. The workbook is
// written in a private folder made for the save in that file's folder (base::TemporaryFile), so no
// other user can redirect it, flushed to the disk and renamed over the file only when complete,
// keeping the old file's mode (and owner and group where the system lets us); the folder is removed
// whatever happens. A failed save leaves an existing file as it was and is error 1004 "Unable to
// save the workbook: " naming the reason (a folder, device, FIFO or socket at the name among them),
// or error 70 when the file there is one we may not write or one that a text run holds locked
// ("the output is in use by another run").
// The sheet's row heights are those of its fileFormat(): a run sets it from the name with
// fileFormatFor before it writes the rows.
void saveWorkbook(const Worksheet& sheet, const std::string& fileName);

// The format saveWorkbook writes under `fileName`: Office Open XML for a name ending ".xlsx" in any
// letter case, Excel 97-2003 for any other.
page_setup::FileFormat fileFormatFor(std::string_view fileName);

} // namespace zelnor::workbook
