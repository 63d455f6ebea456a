#pragma once
// The "apply" subcommand: the edited texts of a CSV or JSON Lines listing written back into copies of
// the forms it lists.
#include "cli/command.h"
#include "listing/translations.h"

namespace zelnor::cli {

class ApplyCommand final : public Command {
public:
    ApplyCommand() = default;

    std::string_view name() const override { return "apply"; }
    CLI::App& addTo(CLI::App& app) override;
    int run(base::RunFeedback& feedback) const override;

    const listing::ApplyInputs& inputs() const { return m_inputs; }

private:
    listing::ApplyInputs m_inputs;
};

} // namespace zelnor::cli
