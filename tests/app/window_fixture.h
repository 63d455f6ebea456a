#pragma once
// The window under test with scripted dialogs and message boxes, and the small questions the window
// tests ask of it.
#include "app/frm_zelnor.h"
#include "tests/app/scripted_presenters.h"

#include <QAbstractButton>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <functional>

namespace zelnor::test {

// A form of one label: a run over it is quick and lists two records.
inline constexpr char kOneLabelForm[] = "VERSION 5.00\r\n"
                                        "Begin VB.Form frmMain\r\n"
                                        "   Begin VB.Label A\r\n"
                                        "   End\r\n"
                                        "End\r\n";

// A form whose controls fill the caption and the tool-tip columns, for the window tests that check
// what a run listed, in text mode and in spreadsheet mode alike.
inline constexpr char kMainForm[] = "VERSION 5.00\r\n"
                                    "Begin VB.Form frmMain \r\n"
                                    "   Caption         =   \"Main\"\r\n"
                                    "   Begin VB.CommandButton cmdOk \r\n"
                                    "      Caption         =   \"&OK\"\r\n"
                                    "   End\r\n"
                                    "   Begin VB.TextBox txtName \r\n"
                                    "      ToolTipText     =   \"Your name\"\r\n"
                                    "   End\r\n"
                                    "End\r\n"
                                    "Attribute VB_Name = \"frmMain\"\r\n";

// The busy pointer stands over the whole program, the window's text boxes included.
inline bool showsBusyPointer() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor != nullptr && cursor->shape() == Qt::WaitCursor;
}
inline bool showsBusyPointer(const QWidget& /*window*/) {
    return showsBusyPointer();
}

struct Window {
    ScriptedFileDialogs dialogs;
    ScriptedMessages messages;
    app::frmZelnor window{dialogs, messages};

    template <class Widget> Widget* get(const char* name) { return window.findChild<Widget*>(name); }
    QLineEdit* text(const char* name) { return get<QLineEdit>(name); }
    // Like a mouse click: a disabled button does nothing. A run the click starts is waited for.
    void click(const char* name) {
        get<QAbstractButton>(name)->click();
        waitForRunEnd();
    }
    // True once no run is busy any more.
    bool waitForRunEnd(int milliseconds = 60000) {
        return QTest::qWaitFor([this] { return !window.isRunning(); }, milliseconds);
    }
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
