#include "app/output_browse.h"

namespace zelnor::app {

std::string_view outputExtension(bool spreadsheetMode) {
    return spreadsheetMode ? "xls" : "txt";
}

namespace {

bool endsWithXlsx(std::string_view fileName) {
    constexpr std::string_view kXlsx = ".xlsx";
    if (fileName.size() < kXlsx.size())
        return false;
    const std::string_view end = fileName.substr(fileName.size() - kXlsx.size());
    for (std::size_t i = 0; i < kXlsx.size(); ++i) {
        const char c = end[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c) != kXlsx[i])
            return false;
    }
    return true;
}

} // namespace

std::string outputFileName(std::string_view fileName, bool spreadsheetMode) {
    if (spreadsheetMode && endsWithXlsx(fileName))
        return std::string(fileName);
    const std::string_view extension = outputExtension(spreadsheetMode);
    // Names are UTF-8. The extension is ASCII, and an ASCII byte in UTF-8 is always a character of
    // its own, so the last three bytes equal it exactly when the last three characters do.
    const std::string_view lastThree =
        fileName.size() > extension.size() ? fileName.substr(fileName.size() - extension.size()) : fileName;
    std::string result(fileName);
    if (lastThree != extension) {
        result += '.';
        result += extension;
    }
    return result;
}

std::string outputFilter(bool spreadsheetMode) {
    return spreadsheetMode ? "*.xls;;*.xlsx" : "*.txt";
}

} // namespace zelnor::app
