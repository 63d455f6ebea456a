#pragma once
// File dialogs and message boxes that answer from a script, so that no window test blocks.
#include "app/common_dialog.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zelnor::test {

class ScriptedFileDialogs : public app::FileDialogPresenter {
public:
    struct Use {
        app::DialogKind kind;
        std::string fileName;
        std::string filter;
    };

    // The answers of the next uses, in order; nothing means the user cancels.
    void answer(std::optional<std::string> chosen) { m_answers.push_back(std::move(chosen)); }

    std::optional<std::string> choose(app::DialogKind kind, const std::string& fileName,
                                      const std::string& filter) override {
        uses.push_back({kind, fileName, filter});
        if (m_answers.empty())
            return std::nullopt;
        auto chosen = std::move(m_answers.front());
        m_answers.pop_front();
        return chosen;
    }

    std::vector<Use> uses;

private:
    std::deque<std::optional<std::string>> m_answers;
};

class ScriptedMessages : public app::MessagePresenter {
public:
    void show(const std::string& text) override {
        texts.push_back(text);
        if (onShow)
            onShow(text);
    }

    std::vector<std::string> texts;
    // Runs while the box would be open, to look at the window at that moment.
    std::function<void(const std::string&)> onShow;
};

} // namespace zelnor::test
