#pragma once
// Run feedback for the command line: status texts and message texts go to stderr, one a line; the
// busy pointer and the repaint have no meaning there. A status text is cut as base::shownStatus says.
#include "base/run_feedback.h"

#include <cstdio>

namespace zelnor::cli {

class StderrFeedback : public base::RunFeedback {
public:
    void setStatus(std::string_view text) override { writeLine(base::shownStatus(text)); }
    void setBusy(bool) override {}
    void repaint() override {}
    void showMessage(std::string_view text) override { writeLine(text); }

private:
    static void writeLine(std::string_view text) {
        // The run's empty status at its start is no line worth printing.
        if (text.empty())
            return;
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fputc('\n', stderr);
        std::fflush(stderr);
    }
};

} // namespace zelnor::cli
