// Linked with the window program's own main: once the window is up, opens and cancels Qt's real
// file dialogs behind both ".." buttons, prints how many it cancelled and closes the window.
#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <string_view>

namespace {

QAbstractButton* button(const char* name) {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* found = window->findChild<QAbstractButton*>(name))
            return found;
    return nullptr;
}

void drive() {
    static int cancelled = 0;
    // Each dialog is cancelled from its own event loop, once it is shown.
    auto* rejecter = new QTimer(qApp);
    QObject::connect(rejecter, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            dialog != nullptr && dialog->isVisible()) {
            dialog->reject();
            ++cancelled;
        }
    });
    rejecter->start(20);
    // Command1 browses in spreadsheet mode only.
    for (const char* name : {"Option4", "Command1", "Command4", "Command3"}) {
        QAbstractButton* found = button(name);
        if (found == nullptr) {
            std::fprintf(stderr, "no button %s\n", name);
            QCoreApplication::exit(3);
            return;
        }
        if (name == std::string_view("Command3"))
            std::printf("cancelled %d\n", cancelled);
        found->click();
    }
}

void driveOnceShown() {
    QTimer::singleShot(0, drive);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(driveOnceShown)
