#include "app/widget_feedback.h"

#include <QApplication>
#include <QLabel>
#include <string>

namespace zelnor::app {

WidgetFeedback::WidgetFeedback(QLabel& status, MessagePresenter& messages, QObject* parent)
    : QObject(parent), m_status(status), m_messages(messages) {
    m_paintTimer.setSingleShot(true);
    connect(&m_paintTimer, &QTimer::timeout, this, &WidgetFeedback::showLatestStatus);
}

WidgetFeedback::~WidgetFeedback() {
    showBusyPointer(false);
}

void WidgetFeedback::setStatus(std::string_view text) {
    const std::string shown = base::shownStatus(text);
    emit statusSet(QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size())));
    {
        const std::lock_guard lock(m_mutex);
        m_latestStatus = shown;
        // One request to paint is enough: it shows whatever text is the latest by then.
        if (m_statusPosted)
            return;
        m_statusPosted = true;
    }
    QMetaObject::invokeMethod(this, &WidgetFeedback::paintStatusWhenDue, Qt::QueuedConnection);
}

void WidgetFeedback::setBusy(bool busy) {
    QMetaObject::invokeMethod(
        this, [this, busy] { showBusyPointer(busy); }, Qt::QueuedConnection);
}

void WidgetFeedback::repaint() {}

void WidgetFeedback::showMessage(std::string_view text) {
    std::unique_lock lock(m_mutex);
    if (m_abandoned)
        return;
    // A control character of a path would break the box's text into lines of the path's making.
    m_message.emplace(base::visibleText(text));
    QMetaObject::invokeMethod(this, &WidgetFeedback::presentMessage, Qt::QueuedConnection);
    m_messageClosed.wait(lock, [this] { return !m_message || m_abandoned; });
}

void WidgetFeedback::showLatestStatus() {
    QString text;
    {
        const std::lock_guard lock(m_mutex);
        text = QString::fromStdString(m_latestStatus);
        m_statusPosted = false;
    }
    m_paintTimer.stop();
    m_sincePaint.start();
    m_status.setText(text);
}

void WidgetFeedback::showBusyPointer(bool busy) {
    if (busy == m_busyShown)
        return;
    m_busyShown = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void WidgetFeedback::abandonMessages() {
    {
        const std::lock_guard lock(m_mutex);
        m_abandoned = true;
    }
    m_messageClosed.notify_all();
}

void WidgetFeedback::paintStatusWhenDue() {
    if (m_sincePaint.isValid() && !m_sincePaint.hasExpired(kStatusPaintMilliseconds)) {
        if (!m_paintTimer.isActive())
            m_paintTimer.start(static_cast<int>(kStatusPaintMilliseconds - m_sincePaint.elapsed()));
        return;
    }
    showLatestStatus();
}

void WidgetFeedback::presentMessage() {
    std::string text;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_message || m_abandoned)
            return;
        text = *m_message;
    }
    // The box stands in front of the status the run had reached when it asked for it.
    showLatestStatus();
    // The box is the one thing that takes input during a run, so it shows the normal pointer; the
    // busy one comes back when it closes.
    const bool overBusyPointer = m_busyShown;
    if (overBusyPointer)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    m_messages.show(text);
    if (overBusyPointer)
        QApplication::restoreOverrideCursor();
    {
        const std::lock_guard lock(m_mutex);
        m_message.reset();
    }
    m_messageClosed.notify_all();
}

} // namespace zelnor::app
