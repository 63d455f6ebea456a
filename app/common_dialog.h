#pragma once
// The window's two file dialogs. Each keeps a file name and a filter from one use to the next; the
// dialog itself is shown by a presenter, the real one over the toolkit's file dialog and a scripted
// one in tests. Texts are UTF-8.
#include <optional>
#include <string>
#include <utility>

namespace zelnor::app {

enum class DialogKind { Open, Save };

// What a file dialog is shown with.
struct DialogRequest {
    DialogKind kind = DialogKind::Open;
    // A path, or a bare pattern such as "*.frm".
    std::string fileName;
    // Bare patterns separated by ";;", one choice each.
    std::string filter;
    // The pattern chosen at the start; empty for the first.
    std::string chosenFilter;
    // The folder the dialog opens in, where `fileName` (its name alone, when it is a path) stands in
    // the name box; empty for the folder `fileName` names, or else the working folder.
    std::string folder;
};

// What the user chose in a file dialog.
struct DialogChoice {
    std::string path;   // the full path
    std::string filter; // the pattern chosen when the dialog was closed

    bool operator==(const DialogChoice&) const = default;
};

class FileDialogPresenter {
public:
    virtual ~FileDialogPresenter() = default;

    // Shows a modal file dialog as `request` says; returns what was chosen, or nothing when
    // cancelled. A save dialog asks no question when an existing file is chosen.
    virtual std::optional<DialogChoice> choose(const DialogRequest& request) = 0;
};

class CommonDialog {
public:
    CommonDialog(std::string fileName, std::string filter)
        : m_fileName(std::move(fileName)), m_filter(std::move(filter)) {}

    const std::string& fileName() const noexcept { return m_fileName; }
    void setFileName(std::string fileName) { m_fileName = std::move(fileName); }
    const std::string& filter() const noexcept { return m_filter; }
    // A new filter starts with its first pattern chosen.
    void setFilter(std::string filter) {
        m_filter = std::move(filter);
        m_chosenFilter.clear();
    }
    // The pattern chosen at the last use that chose a file; empty before one.
    const std::string& chosenFilter() const noexcept { return m_chosenFilter; }

    // Shows the dialog in `folder` (empty: see DialogRequest::folder); a chosen file replaces the
    // file name and the chosen pattern, a cancel leaves both as they were.
    void showOpen(FileDialogPresenter& presenter, std::string folder = {}) {
        show(DialogKind::Open, presenter, std::move(folder));
    }
    void showSave(FileDialogPresenter& presenter, std::string folder = {}) {
        show(DialogKind::Save, presenter, std::move(folder));
    }

private:
    void show(DialogKind kind, FileDialogPresenter& presenter, std::string folder) {
        if (auto chosen = presenter.choose({kind, m_fileName, m_filter, m_chosenFilter, std::move(folder)})) {
            m_fileName = std::move(chosen->path);
            m_chosenFilter = std::move(chosen->filter);
        }
    }

    std::string m_fileName;
    std::string m_filter;
    std::string m_chosenFilter;
};

// A message box with a single OK button and no title of its own; returns when it is closed.
class MessagePresenter {
public:
    virtual ~MessagePresenter() = default;
    virtual void show(const std::string& text) = 0;
};

} // namespace zelnor::app
