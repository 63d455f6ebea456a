#pragma once
// The window under test with scripted dialogs and message boxes, and the small questions the window
// tests ask of it.
#include "app/frm_zelnor.h"
#include "tests/app/scripted_presenters.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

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

} // namespace zelnor::test
