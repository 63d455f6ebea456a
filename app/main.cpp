// zelnor: the desktop program, one window.
#include "app/frm_zelnor.h"
#include "app/zelnor_look.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Message boxes have no title of their own; the window system shows the program's name instead.
    QApplication::setApplicationName(QStringLiteral("Zelnor"));
    QGuiApplication::setDesktopFileName(QStringLiteral("zelnor"));
    zelnor::app::applyZelnorLook();
    zelnor::app::frmZelnor window;
    QObject::connect(&window, &zelnor::app::frmZelnor::exitRequested, &application,
                     [] { QCoreApplication::exit(0); });
    window.show();
    return QApplication::exec();
}
