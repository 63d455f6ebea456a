#pragma once
// The application and workbook objects the spreadsheet run drives, a thin layer over the workbook
// engine in place of the spreadsheet program: the application keeps a collection of workbooks, `add`
// gives a new one that becomes the active workbook, and each workbook has one worksheet, its active
// one.
#include "workbook/worksheet.h"

#include <memory>
#include <string>
#include <vector>

namespace zelnor::sheet {

class Workbook {
public:
    workbook::Worksheet& activeSheet() noexcept { return m_sheet; }
    const workbook::Worksheet& activeSheet() const noexcept { return m_sheet; }
    // "SaveAs": workbook::saveWorkbook of the active sheet.
    void saveAs(const std::string& fileName) const;

private:
    workbook::Worksheet m_sheet;
};

class Application {
public:
    // "Workbooks" "Add": a new workbook, which becomes the active one.
    Workbook& addWorkbook();
    // "ActiveWorkbook": the workbook added last; error 1004 when there is none.
    Workbook& activeWorkbook();
    // "Quit": discards every workbook unsaved.
    void quit() noexcept;

private:
    std::vector<std::unique_ptr<Workbook>> m_workbooks;
};

} // namespace zelnor::sheet
