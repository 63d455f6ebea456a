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
    using Use = app::DialogRequest;

    // The answers of the next uses, in order; nothing means the user cancels. A file is chosen with
    // `filter` chosen, by default the pattern chosen at the start.
    void answer(std::optional<std::string> chosen, std::string filter = {}) {
        m_answers.push_back(chosen ? std::optional<app::DialogChoice>({std::move(*chosen), std::move(filter)})
                                   : std::nullopt);
    }

    std::optional<app::DialogChoice> choose(const app::DialogRequest& request) override {
        uses.push_back(request);
        if (m_answers.empty())
            return std::nullopt;
        auto chosen = std::move(m_answers.front());
        m_answers.pop_front();
        if (chosen && chosen->filter.empty())
            chosen->filter = request.chosenFilter.empty()
                                 ? request.filter.substr(0, request.filter.find(";;"))
                                 : request.chosenFilter;
        return chosen;
    }

    std::vector<Use> uses;

private:
    std::deque<std::optional<app::DialogChoice>> m_answers;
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
