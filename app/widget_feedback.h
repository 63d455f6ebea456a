#pragma once
// Run feedback shown with the window's widgets: the status label, the window's mouse pointer, an
// immediate repaint, and message boxes through the window's message presenter.
#include "app/common_dialog.h"
#include "base/run_feedback.h"

class QLabel;
class QWidget;

namespace zelnor::app {

class WidgetFeedback : public base::RunFeedback {
public:
    WidgetFeedback(QWidget& window, QLabel& status, MessagePresenter& messages)
        : m_window(window), m_status(status), m_messages(messages) {}

    void setStatus(std::string_view text) override;
    void setBusy(bool busy) override;
    // A run keeps the event loop from running, so the status line is painted here and now.
    void repaint() override;
    void showMessage(std::string_view text) override;

private:
    QWidget& m_window;
    QLabel& m_status;
    MessagePresenter& m_messages;
};

} // namespace zelnor::app
