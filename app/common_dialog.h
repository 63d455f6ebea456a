#pragma once
// The window's two file dialogs. Each keeps a file name and a filter from one use to the next; the
// dialog itself is shown by a presenter, the real one over the toolkit's file dialog and a scripted
// one in tests. Texts are UTF-8.
#include <optional>
#include <string>
#include <utility>

namespace zelnor::app {

enum class DialogKind { Open, Save };

class FileDialogPresenter {
public:
    virtual ~FileDialogPresenter() = default;

    // Shows a modal file dialog preset with `fileName` (a path, or a bare pattern such as "*.frm")
    // and `filter`, bare patterns separated by ";;" (one choice each, the first chosen); returns the full
    // path chosen, or nothing when cancelled. A save dialog asks no question when an existing file is chosen.
    virtual std::optional<std::string> choose(DialogKind kind, const std::string& fileName,
                                              const std::string& filter) = 0;
};

class CommonDialog {
public:
    CommonDialog(std::string fileName, std::string filter)
        : m_fileName(std::move(fileName)), m_filter(std::move(filter)) {}

    const std::string& fileName() const noexcept { return m_fileName; }
    void setFileName(std::string fileName) { m_fileName = std::move(fileName); }
    const std::string& filter() const noexcept { return m_filter; }
    void setFilter(std::string filter) { m_filter = std::move(filter); }

    // Shows the dialog; a chosen file replaces the file name, a cancel leaves it as it was.
    void showOpen(FileDialogPresenter& presenter) { show(DialogKind::Open, presenter); }
    void showSave(FileDialogPresenter& presenter) { show(DialogKind::Save, presenter); }

private:
    void show(DialogKind kind, FileDialogPresenter& presenter) {
        if (auto chosen = presenter.choose(kind, m_fileName, m_filter))
            m_fileName = std::move(*chosen);
    }

    std::string m_fileName;
    std::string m_filter;
};

// A message box with a single OK button and no title of its own; returns when it is closed.
class MessagePresenter {
public:
    virtual ~MessagePresenter() = default;
    virtual void show(const std::string& text) = 0;
};

} // namespace zelnor::app
