// Fills a worksheet the way a spreadsheet run of a large form does (a bold heading row, then six
// cells a row with wrapped text) and saves it, or writes the same cells as CSV for a spreadsheet
// program to convert. The cell texts follow from the row number alone.
//
//   zelnor-bench-save xls|xlsx|csv FILE ROWS
#include "workbook/save_workbook.h"

#include "base/run_error.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::array<std::string_view, 16> kWords{
    "order",   "customer", "invoice", "amount",  "total", "address",  "search",  "print",
    "account", "report",   "status",  "payment", "stock", "supplier", "summary", "balance"};
constexpr std::array<std::string_view, 6> kHeadings{"Legend",          "Form Name",     "Control Name",
                                                    "Control Caption", "Control Index", "Tool Tip Text"};
constexpr std::array<std::u16string_view, 6> kWidths{u"10", u"17.71", u"31.29", u"28.29", u"13", u"28"};

// A phrase of `words` words that shifts with the row, so that rows differ and long ones wrap.
std::string phrase(int row, int words) {
    std::string text;
    for (int i = 0; i < words; ++i) {
        if (i != 0)
            text += ' ';
        text += kWords[static_cast<std::size_t>(row * 7 + i * 3) % kWords.size()];
    }
    return text;
}

// The six cells of data row `row` (from 1), as text; the first is the entry's number.
std::array<std::string, 6> rowCells(int row) {
    return {std::to_string(row - 1),
            "Large",
            "cmdControl" + std::to_string(row),
            phrase(row, 2 + row % 9),
            "  " + std::to_string(row % 10),
            "Click to " + phrase(row + 3, 3 + row % 12)};
}

std::u16string widened(std::string_view text) {
    return {text.begin(), text.end()};
}

void saveWorkbook(const std::string& file, int rows) {
    zelnor::workbook::Worksheet sheet;
    sheet.setOrientation(zelnor::workbook::page_setup::Orientation::Landscape);
    sheet.setWrapText(true);
    sheet.setRowBold(1, true);
    for (int column = 1; column <= 6; ++column) {
        sheet.setCellText(1, column, widened(kHeadings[static_cast<std::size_t>(column - 1)]));
        sheet.setColumnWidth(column, kWidths[static_cast<std::size_t>(column - 1)]);
    }
    for (int row = 2; row <= rows; ++row) {
        const auto cells = rowCells(row - 1);
        sheet.setCellNumber(row, 1, row - 2);
        for (int column = 2; column <= 6; ++column)
            sheet.setCellText(row, column, widened(cells[static_cast<std::size_t>(column - 1)]));
    }
    zelnor::workbook::saveWorkbook(sheet, file);
}

// RFC 4180: every field quoted, quotes doubled.
void writeCsv(const std::string& file, int rows) {
    std::ofstream out(file, std::ios::binary);
    auto field = [&out](std::string_view text, bool last) {
        out << '"';
        for (char c : text)
            out << (c == '"' ? "\"\"" : std::string_view(&c, 1));
        out << (last ? "\"\r\n" : "\",");
    };
    for (std::size_t column = 0; column < kHeadings.size(); ++column)
        field(kHeadings[column], column + 1 == kHeadings.size());
    for (int row = 2; row <= rows; ++row) {
        const auto cells = rowCells(row - 1);
        out << cells[0] << ',';
        for (std::size_t column = 1; column < cells.size(); ++column)
            field(cells[column], column + 1 == cells.size());
    }
    out.close();
    if (!out)
        throw zelnor::base::RunError(zelnor::base::ErrorNumber::DeviceIoError);
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() != 3 || (args[0] != "xls" && args[0] != "xlsx" && args[0] != "csv")) {
        std::fputs("usage: zelnor-bench-save xls|xlsx|csv FILE ROWS\n", stderr);
        return 2;
    }
    try {
        const int rows = std::stoi(args[2]);
        if (args[0] == "csv")
            writeCsv(args[1], rows);
        else
            saveWorkbook(args[1], rows);
    } catch (const zelnor::base::RunError& error) {
        std::fprintf(stderr, "%s\n", error.message().c_str());
        return 1;
    }
    return 0;
}
