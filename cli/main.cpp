// zelnor-cli: the two runs of the Zelnor window for scripts and CI.
#include "base/temporary_file.h"
#include "base/version.h"
#include "cli/commands.h"

#include <CLI/CLI.hpp>
#include <csignal>
#include <string>
#include <unistd.h>

namespace {

// A run stopped from outside leaves no temporary file behind; whatever it would have replaced
// stays as it was, since the replacement is a rename at the very end.
extern "C" void stopRun(int signalNumber) {
    zelnor::base::removeTemporaryFilesNow();
    ::_exit(128 + signalNumber);
}

void stopRunsOnSignals() {
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        // A signal ignored from the start (nohup, a background job) stays ignored.
        if (::sigaction(signalNumber, nullptr, &action) != 0 || action.sa_handler == SIG_IGN)
            continue;
        action = {};
        action.sa_handler = stopRun;
        sigemptyset(&action.sa_mask);
        ::sigaction(signalNumber, &action, nullptr);
    }
}

} // namespace

int main(int argc, char** argv) {
    stopRunsOnSignals();
    // A reader that goes away (`2>&1 | head`) must not end the run half way: a status text it
    // cannot take is dropped, and a write of the output itself fails as an error that is reported.
    std::signal(SIGPIPE, SIG_IGN);
    CLI::App app{"Lists the controls of form description files (.frm): into a tilde-separated text file\n"
                 "for a whole folder tree (text), or into a workbook for one form (sheet).",
                 "zelnor-cli"};
    app.set_version_flag("--version", std::string(zelnor::base::versionText()), "Print the version and exit");
    app.require_subcommand(1);
    app.footer("Run 'zelnor-cli text --help' or 'zelnor-cli sheet --help' for the options of each.\n"
               "Exit status: 0 when the run finished and reported no error, 1 when an error ended it\n"
               "or was reported during it, 2 on a usage error,\n"
               "128 + the signal's number when SIGINT, SIGTERM or SIGHUP stopped it.");
    zelnor::cli::CommandRun run;
    zelnor::cli::addTextCommand(app, run);
    zelnor::cli::addSheetCommand(app, run);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // CLI11 exits 0 for --help and non-zero for a usage error; every usage error is status 2.
        const int status = app.exit(error);
        return status == 0 ? 0 : 2;
    }
    return run ? run() : 2;
}
