#pragma once
// The document properties of an Excel 97-2003 workbook: the two property-set streams spreadsheet
// programs write beside the Workbook stream, in the OLE property set format.
#include <ctime>
#include <string>
#include <string_view>

namespace zelnor::workbook {

inline constexpr std::u16string_view kSummaryInformationStream = u"\x05SummaryInformation";
inline constexpr std::u16string_view kDocumentSummaryInformationStream = u"\x05"
                                                                         u"DocumentSummaryInformation";

// The bytes of the SummaryInformation stream: the application name "Zelnor", the creation time
// `created` (seconds since 1970) and, unless empty, the title `title` (a lone surrogate in it is
// stored as U+FFFD). Strings are in UTF-16, as the code page property says.
std::string summaryInformation(std::u16string_view title, std::time_t created);

// The bytes of the DocumentSummaryInformation stream: its code page, no scaled thumbnail and no
// links to update.
std::string documentSummaryInformation();

} // namespace zelnor::workbook
