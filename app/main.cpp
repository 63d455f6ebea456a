// zelnor: the desktop program, one window.
#include "app/frm_zelnor.h"
#include "app/signal_stop.h"
#include "app/window_start.h"
#include "app/zelnor_look.h"
#include "base/version.h"

#include <QApplication>
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kUsage =
    "Usage: zelnor [--version] [--help] [Qt options] [FORM.frm | FOLDER]\n"
    "Opens the Zelnor window, which lists the controls of form description files (.frm) into a text\n"
    "file or a workbook. zelnor-cli runs the same listings from the command line.\n"
    "\n"
    "  FORM.frm   Open spreadsheet mode with this form file\n"
    "  FOLDER     Open text mode with this folder\n"
    "  --version  Print the version and exit\n"
    "  --help     Print this help and exit\n"
    "\n"
    "Qt's own options, such as -platform NAME, are accepted as well.\n"
    "Exit status: 0 when the window was closed, 1 when no display could be opened or printing\n"
    "failed, 2 on a usage error.\n";

// Prints `text` to stdout; a failed write is exit status 1.
int printAndExit(std::string_view text) {
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    return written && std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    // A text output that is a pipe whose reader went away fails its write as an error the window
    // shows, instead of ending the program half way through a run.
    std::signal(SIGPIPE, SIG_IGN);
    // Answered before Qt starts, so that they need no display.
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const zelnor::app::WindowStart start = zelnor::app::readWindowArguments(arguments);
    using Action = zelnor::app::WindowStart::Action;
    if (start.action == Action::PrintVersion)
        return printAndExit(std::string(zelnor::base::versionText()) + "\n");
    if (start.action == Action::PrintHelp)
        return printAndExit(kUsage);
    if (start.action == Action::UsageError) {
        std::fprintf(stderr, "%s\n", start.error.c_str());
        return 2;
    }
    // Qt would abort with advice to reinstall it.
    if (!zelnor::app::displayReachable(arguments)) {
        std::fputs("zelnor: cannot open a display; zelnor-cli works without one\n", stderr);
        return 1;
    }
    // A write past the file-size limit then fails with EFBIG and is reported as the save's or the
    // listing's error, instead of killing the program half way through a file.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication application(argc, argv);
    // Message boxes have no title of their own; the window system shows the program's name instead.
    QApplication::setApplicationName(QStringLiteral("Zelnor"));
    QGuiApplication::setDesktopFileName(QStringLiteral("zelnor"));
    zelnor::app::applyZelnorLook();
    zelnor::app::frmZelnor window;
    QObject::connect(&window, &zelnor::app::frmZelnor::exitRequested, &application,
                     [] { QCoreApplication::exit(0); });
    const zelnor::app::SignalStop signalStop(window);
    if (start.input)
        window.openInput(QString::fromStdString(*start.input));
    window.show();
    return QApplication::exec();
}
