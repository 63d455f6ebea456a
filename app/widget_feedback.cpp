#include "app/widget_feedback.h"

#include <QLabel>
#include <QString>
#include <QWidget>

namespace zelnor::app {

void WidgetFeedback::setStatus(std::string_view text) {
    m_status.setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void WidgetFeedback::setBusy(bool busy) {
    if (busy)
        m_window.setCursor(Qt::WaitCursor);
    else
        m_window.unsetCursor();
}

void WidgetFeedback::repaint() {
    // Only the status line has changed; the label is transparent, so Qt paints what lies under it too.
    m_status.repaint();
}

void WidgetFeedback::showMessage(std::string_view text) {
    m_messages.show(std::string(text));
}

} // namespace zelnor::app
