#pragma once
// Run feedback for a run that works on a thread of its own while the window's thread goes on
// painting the window: every call comes from the run's thread and is handed over to the window's.
#include "app/common_dialog.h"
#include "base/run_feedback.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

class QLabel;

namespace zelnor::app {

class WidgetFeedback : public QObject, public base::RunFeedback {
    Q_OBJECT

public:
    // The status line is painted at most this often, however fast the run sets its text.
    static constexpr int kStatusPaintMilliseconds = 33;

    WidgetFeedback(QLabel& status, MessagePresenter& messages, QObject* parent = nullptr);
    ~WidgetFeedback() override;

    // On the run's thread. The status text is kept for every call, as base::shownStatus shows it;
    // the status line shows the latest one when it is next painted, at most every
    // kStatusPaintMilliseconds.
    void setStatus(std::string_view text) override;
    // The busy pointer over the whole program, set and taken back on the window's thread.
    void setBusy(bool busy) override;
    // Nothing to do: the window's thread paints the whole window throughout the run.
    void repaint() override;
    // Shows the message box on the window's thread, its text as base::visibleText shows it, and
    // waits until it is closed (or abandoned).
    void showMessage(std::string_view text) override;

    // On the window's thread: the latest status text, shown now.
    void showLatestStatus();
    // On the window's thread: sets the busy pointer or takes it back, once each.
    void showBusyPointer(bool busy);
    // On the window's thread: no message box is shown from now on, and a run waiting for one goes
    // on at once, as if it had been closed. For a window that is closing.
    void abandonMessages();

signals:
    // Emitted on the run's thread for every status text, before the run goes on.
    void statusSet(const QString& text);

private:
    void paintStatusWhenDue();
    void presentMessage();

    QLabel& m_status;
    MessagePresenter& m_messages;
    QTimer m_paintTimer;
    QElapsedTimer m_sincePaint;
    bool m_busyShown = false;

    // Shared by the two threads.
    std::mutex m_mutex;
    std::condition_variable m_messageClosed;
    std::string m_latestStatus;
    bool m_statusPosted = false;
    std::optional<std::string> m_message;
    bool m_abandoned = false;
};

} // namespace zelnor::app
