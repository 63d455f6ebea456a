#include "app/output_browse.h"

#include "workbook/save_workbook.h"

namespace zelnor::app {

namespace {
constexpr std::string_view kXlsxPattern = "*.xlsx";
}

std::string_view outputExtension(bool spreadsheetMode) {
    return spreadsheetMode ? "xls" : "txt";
}

std::string outputFileName(std::string_view fileName, bool spreadsheetMode, std::string_view chosenFilter) {
    if (spreadsheetMode &&
        workbook::fileFormatFor(fileName) == workbook::page_setup::FileFormat::OfficeOpenXml)
        return std::string(fileName);
    const std::string_view extension = outputExtension(spreadsheetMode);
    // Names are UTF-8. The extension is ASCII, and an ASCII byte in UTF-8 is always a character of
    // its own, so the last three bytes equal it exactly when the last three characters do.
    const std::string_view lastThree =
        fileName.size() > extension.size() ? fileName.substr(fileName.size() - extension.size()) : fileName;
    std::string result(fileName);
    if (lastThree != extension) {
        result += '.';
        result += spreadsheetMode && chosenFilter == kXlsxPattern ? std::string_view("xlsx") : extension;
    }
    return result;
}

std::string outputFilter(bool spreadsheetMode) {
    return spreadsheetMode ? "*.xls;;" + std::string(kXlsxPattern) : "*.txt";
}

} // namespace zelnor::app
