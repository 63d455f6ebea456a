/*
 * Owns the workbooks in the order they were added and passes saving on to the workbook engine.
 */
#include "sheet/application.h"

#include "base/run_error.h"
#include "workbook/save_workbook.h"

namespace zelnor::sheet {

using base::ErrorNumber;
using base::RunError;

void Workbook::saveAs(const std::string& fileName) const {
    workbook::saveWorkbook(m_sheet, fileName);
}

Workbook& Application::addWorkbook() {
    // Held by pointer, so references returned earlier stay valid when the vector grows.
    m_workbooks.push_back(std::make_unique<Workbook>());
    return *m_workbooks.back();
}

Workbook& Application::activeWorkbook() {
    if (m_workbooks.empty())
        throw RunError(ErrorNumber::ApplicationDefined, "There is no active workbook");
    return *m_workbooks.back();
}

// Destroys the workbooks, so references handed out earlier dangle afterwards.
void Application::quit() noexcept {
    m_workbooks.clear();
}

} // namespace zelnor::sheet
