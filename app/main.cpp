// zelnor: the desktop program, one window.
#include "app/frm_zelnor.h"
#include "app/zelnor_look.h"
#include "base/version.h"

#include <QApplication>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kUsage =
    "Usage: zelnor [--version] [--help] [Qt options]\n"
    "Opens the Zelnor window, which lists the controls of form description files (.frm) into a text\n"
    "file or a workbook. zelnor-cli runs the same listings from the command line.\n"
    "\n"
    "  --version  Print the version and exit\n"
    "  --help     Print this help and exit\n"
    "\n"
    "Qt's own options, such as -platform NAME, are accepted as well.\n";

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
    for (int index = 1; index < argc; ++index) {
        if (std::strcmp(argv[index], "--version") == 0)
            return printAndExit(std::string(zelnor::base::versionText()) + "\n");
        if (std::strcmp(argv[index], "--help") == 0 || std::strcmp(argv[index], "-h") == 0)
            return printAndExit(kUsage);
    }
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
