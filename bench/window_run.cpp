// zelnor-bench-window FOLDER OUTPUT: a text run of the window. The window is shown (on the
// offscreen platform unless QT_QPA_PLATFORM says otherwise), FOLDER and OUTPUT are put into its two
// boxes, "&Start" is clicked, and the program ends when the run has, with the run's last status
// text and "run: SECONDS" on stderr: the time from the click to the end of the run, without the
// program's start.
#include "app/common_dialog.h"
#include "app/frm_zelnor.h"
#include "app/zelnor_look.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

namespace {

class NoDialogs : public zelnor::app::FileDialogPresenter {
public:
    std::optional<zelnor::app::DialogChoice> choose(const zelnor::app::DialogRequest&) override {
        return std::nullopt;
    }
};

// A message is no box to wait for here: it goes to stderr.
class MessagesToStderr : public zelnor::app::MessagePresenter {
public:
    void show(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zelnor-bench-window FOLDER OUTPUT\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    zelnor::app::applyZelnorLook();
    NoDialogs dialogs;
    MessagesToStderr messages;
    zelnor::app::frmZelnor window(dialogs, messages);
    window.findChild<QLineEdit*>("Text1")->setText(QString::fromLocal8Bit(argv[1]));
    window.findChild<QLineEdit*>("Text3")->setText(QString::fromLocal8Bit(argv[2]));
    window.show();
    QElapsedTimer clock;
    double runSeconds = 0;
    QObject::connect(&window, &zelnor::app::frmZelnor::runFinished, &application, [&] {
        runSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        QCoreApplication::quit();
    });
    QTimer::singleShot(0, &window, [&] {
        clock.start();
        window.findChild<QPushButton*>("Command2")->click();
    });
    QApplication::exec();
    const QString status = window.findChild<QLabel*>("Label1")->text();
    std::fprintf(stderr, "%s\nrun: %.4f\n", qPrintable(status), runSeconds);
    return status.startsWith(QStringLiteral("...Finished")) ? 0 : 1;
}
