#pragma once
// The real file dialogs and message boxes of the window, over Qt's own widgets.
#include "app/common_dialog.h"

class QWidget;

namespace zelnor::app {

// Qt's own file dialog rather than the desktop's, so that it behaves the same on every platform
// and in every desktop session.
class QtFileDialogPresenter : public FileDialogPresenter {
public:
    explicit QtFileDialogPresenter(QWidget* parent) : m_parent(parent) {}
    // The Size, Type and Date Modified columns are as wide as their contents.
    std::optional<DialogChoice> choose(const DialogRequest& request) override;

private:
    QWidget* m_parent;
};

class QtMessagePresenter : public MessagePresenter {
public:
    explicit QtMessagePresenter(QWidget* parent) : m_parent(parent) {}
    void show(const std::string& text) override;

private:
    QWidget* m_parent;
};

} // namespace zelnor::app
