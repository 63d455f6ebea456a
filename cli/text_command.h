#pragma once
// The "text" subcommand: every form file of a folder tree into a text file of control records.
#include "cli/command.h"
#include "listing/make_text_list.h"

namespace zelnor::cli {

class TextCommand final : public Command {
public:
    TextCommand() = default;

    std::string_view name() const override { return "text"; }
    CLI::App& addTo(CLI::App& app) override;
    // Also 1 when the listing finished but reported an error: it misses a folder or a form file.
    int run(base::RunFeedback& feedback) const override;

    // The text listing run's inputs, as the parse left them.
    const listing::TextListInputs& inputs() const { return m_inputs; }

private:
    listing::TextListInputs m_inputs;
};

} // namespace zelnor::cli
