#pragma once
// The "sheet" subcommand: one form file into a workbook.
#include "cli/command.h"
#include "sheet/make_excel_list.h"

namespace zelnor::cli {

class SheetCommand final : public Command {
public:
    SheetCommand() = default;

    std::string_view name() const override { return "sheet"; }
    CLI::App& addTo(CLI::App& app) override;
    int run(base::RunFeedback& feedback) const override;

    // The spreadsheet run's inputs, as the parse left them.
    const sheet::ExcelListInputs& inputs() const { return m_inputs; }

private:
    sheet::ExcelListInputs m_inputs;
};

} // namespace zelnor::cli
