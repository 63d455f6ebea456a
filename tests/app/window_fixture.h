#pragma once
// The window under test with scripted dialogs and message boxes, and the small questions the window
// tests ask of it.
#include "app/frm_zelnor.h"
#include "tests/app/scripted_presenters.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <functional>

namespace zelnor::test {

inline bool showsBusyPointer(const QWidget& window) {
    return window.testAttribute(Qt::WA_SetCursor) && window.cursor().shape() == Qt::WaitCursor;
}

struct Window {
    ScriptedFileDialogs dialogs;
    ScriptedMessages messages;
    app::frmZelnor window{dialogs, messages};

    template <class Widget> Widget* get(const char* name) { return window.findChild<Widget*>(name); }
    QLineEdit* text(const char* name) { return get<QLineEdit>(name); }
    // Like a mouse click: a disabled button does nothing.
    void click(const char* name) { get<QAbstractButton>(name)->click(); }
    QString status() { return get<QLabel>("Label1")->text(); }
};

// Records the status line's text each time the line is painted, and hands it to `onPaint`.
class StatusPaintWatcher : public QObject {
public:
    explicit StatusPaintWatcher(QLabel* label, std::function<void(const QString&)> onPaint = {})
        : m_label(label), m_onPaint(std::move(onPaint)) {
        label->installEventFilter(this);
    }
    QStringList painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_label && event->type() == QEvent::Paint) {
            painted << m_label->text();
            if (m_onPaint)
                m_onPaint(m_label->text());
        }
        return false;
    }

private:
    QLabel* m_label;
    std::function<void(const QString&)> m_onPaint;
};

} // namespace zelnor::test
