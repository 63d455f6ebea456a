// Times libxlsxwriter's save of a large sheet under the workbook options that decide where its
// temporary sheet data goes and how often it is copied, and the read-back check of the result:
//
//   zelnor-bench-xlsx-options stream-beside|stream-tmp|memory-beside|check FOLDER ROWS
//
// stream-*: constant_memory, the rows streamed to a temporary file as they come, then copied into
// the sheet's XML and zipped (what the engine does); memory-beside: the rows kept in memory and
// written once; *-beside: temporary files in FOLDER, stream-tmp: in the system's temporary folder.
// check: checkWrittenXlsx on FOLDER/options.xlsx, as saved by one of the others. Prints seconds.
#include "workbook/xlsx/xlsx_check.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <xlsxwriter.h>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s stream-beside|stream-tmp|memory-beside|check FOLDER ROWS\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    std::string folder = argv[2];
    const int rows = std::stoi(argv[3]);
    const std::string path = folder + "/options.xlsx";
    const auto start = std::chrono::steady_clock::now();
    if (mode == "check") {
        zelnor::workbook::checkWrittenXlsx(path, rows);
    } else {
        lxw_workbook_options options{};
        options.constant_memory = mode.starts_with("stream") ? LXW_TRUE : LXW_FALSE;
        options.tmpdir = mode.ends_with("beside") ? folder.data() : nullptr;
        lxw_workbook* workbook = workbook_new_opt(path.c_str(), &options);
        lxw_worksheet* sheet = workbook ? workbook_add_worksheet(workbook, nullptr) : nullptr;
        if (sheet == nullptr)
            return 1;
        lxw_format* wrap = workbook_add_format(workbook);
        format_set_text_wrap(wrap);
        for (int row = 0; row < rows; ++row) {
            worksheet_set_row(sheet, static_cast<lxw_row_t>(row), 30.0, wrap);
            worksheet_write_number(sheet, static_cast<lxw_row_t>(row), 0, row, wrap);
            for (lxw_col_t column = 1; column < 6; ++column) {
                const std::string text = "control " + std::to_string(row) + " text of column " +
                                         std::to_string(column) + " with a few more words";
                worksheet_write_string(sheet, static_cast<lxw_row_t>(row), column, text.c_str(), wrap);
            }
        }
        if (workbook_close(workbook) != LXW_NO_ERROR)
            return 1;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%.3f\n", took.count());
    return 0;
}
