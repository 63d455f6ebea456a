#pragma once
// A run feedback that records what a run said, for tests to compare.
#include "base/run_feedback.h"

#include <string>
#include <vector>

namespace zelnor::test {

class RecordingFeedback : public base::RunFeedback {
public:
    void setStatus(std::string_view text) override { statuses.emplace_back(text); }
    void setBusy(bool busy) override {
        this->busy = busy;
        busyChanges.push_back(busy);
    }
    void repaint() override { ++repaints; }
    void showMessage(std::string_view text) override { messages.emplace_back(text); }

    const std::string& lastStatus() const {
        static const std::string none;
        return statuses.empty() ? none : statuses.back();
    }

    std::vector<std::string> statuses;
    std::vector<std::string> messages;
    std::vector<bool> busyChanges;
    bool busy = false;
    int repaints = 0;
};

} // namespace zelnor::test
