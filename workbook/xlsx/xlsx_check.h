#pragma once
// A check of a freshly written Office Open XML workbook, read back from the disk. libxlsxwriter
// writes each part into a temporary file first and does not look at the result of those writes, so
// a part can reach the zip container cut short while every call reports success. Reading the file
// back catches that: every part must inflate to its recorded size and checksum, every XML part must
// end with a closing tag, and the worksheet must hold every row.
#include <cstdint>
#include <string>
#include <string_view>

namespace zelnor::workbook {

// The zip member that holds the one worksheet.
inline constexpr std::string_view kSheetPart = "xl/worksheets/sheet1.xml";

// Error 1004 "Unable to save the workbook: …" naming what is wrong when the file at `path` is no
// complete workbook of `rows` rows; a failed read is the system's error in the same form.
void checkWrittenXlsx(const std::string& path, std::int64_t rows);

} // namespace zelnor::workbook
