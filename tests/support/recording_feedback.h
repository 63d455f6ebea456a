#pragma once
// A run feedback that records what a run said, for tests to compare.
#include "base/run_feedback.h"

#include <cstdint>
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
    void setProgressStatus(std::string_view text, const base::RunProgress& progress) override {
        this->progress.push_back({progress.item, progress.count, std::string(progress.subject)});
        setStatus(text);
    }
    bool showsProgress() const override { return wantsProgress; }

    const std::string& lastStatus() const {
        static const std::string none;
        return statuses.empty() ? none : statuses.back();
    }

    struct Progress {
        std::int64_t item;
        std::int64_t count;
        std::string subject;
        bool operator==(const Progress&) const = default;
    };

    std::vector<std::string> statuses;
    // The progress told with the statuses that tell one, in order.
    std::vector<Progress> progress;
    // What showsProgress() answers.
    bool wantsProgress = false;
    std::vector<std::string> messages;
    std::vector<bool> busyChanges;
    bool busy = false;
    int repaints = 0;
};

} // namespace zelnor::test
