#pragma once
// The workbook engine's application and workbook objects, in place of the spreadsheet program a
// spreadsheet run would otherwise drive: the application keeps a collection of workbooks, `add`
// gives a new one that becomes the active workbook, and each workbook has one worksheet, its active
// one.
#include "sheet/worksheet.h"

#include <memory>
#include <string>
#include <vector>

namespace zelnor::sheet {

class Workbook {
public:
    Worksheet& activeSheet() noexcept { return m_sheet; }
    const Worksheet& activeSheet() const noexcept { return m_sheet; }
    // Writes the workbook under `fileName`: a name ending ".xlsx" (any letter case) as Office Open
    // XML, any other as an Excel 97-2003 workbook. The file is written under a temporary name in the
    // target's folder and renamed over the target only when complete, so a failed save (error 1004
    // naming the reason) leaves an existing file of that name as it was.
    void saveAs(const std::string& fileName) const;

private:
    Worksheet m_sheet;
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
