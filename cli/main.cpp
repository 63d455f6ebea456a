// zelnor-cli: the two runs of the Zelnor window for scripts and CI.
#include "base/run_feedback.h"
#include "base/stop_signals.h"
#include "base/temporary_file.h"
#include "base/text_file_writer.h"
#include "base/version.h"
#include "cli/apply_command.h"
#include "cli/help_layout.h"
#include "cli/sheet_command.h"
#include "cli/stderr_feedback.h"
#include "cli/text_command.h"

#include <CLI/CLI.hpp>
#include <array>
#include <csignal>
#include <string>
#include <unistd.h>

namespace {

// A run stopped from outside leaves no temporary file behind; whatever it would have replaced
// stays as it was, since the replacement is a rename at the very end. A listing being written holds
// the records written so far, and none of the listing it replaces.
extern "C" void stopRun(int signalNumber) {
    zelnor::base::cutRewrittenOutputsNow();
    zelnor::base::removeTemporaryFilesNow();
    ::_exit(128 + signalNumber);
}

} // namespace

int main(int argc, char** argv) {
    // A write past the file-size limit then fails with EFBIG and ends the run as a full disk does,
    // cutting the output back to whole records, instead of killing it half way through a record.
    std::signal(SIGXFSZ, SIG_IGN);
    zelnor::base::catchStopSignals(stopRun);
    // A reader that goes away (`2>&1 | head`) must not end the run half way: a status text it
    // cannot take is dropped, and a write of the output itself fails as an error that is reported.
    std::signal(SIGPIPE, SIG_IGN);
    CLI::App app{"Lists the controls of form description files (.frm): into a text file for a whole folder\n"
                 "tree (text), or into a workbook for one form (sheet); writes edited texts back (apply).",
                 "zelnor-cli"};
    // Set before the subcommands are added, which take the formatter they find.
    app.formatter(zelnor::cli::helpFormatter());
    app.set_version_flag("--version", std::string(zelnor::base::versionText()), "Print the version and exit");
    app.require_subcommand(1);
    app.failure_message([](const CLI::App* command, const CLI::Error& error) {
        return zelnor::cli::usageMessage(*command, error);
    });
    app.footer("Run 'zelnor-cli text --help', 'zelnor-cli sheet --help' or 'zelnor-cli apply --help' for\n"
               "the options of each.\n\n"
               "Exit status: 0 when the run finished and reported no error, 1 when an error ended it or was\n"
               "reported during it, 2 on a usage error, 128 + the signal's number when SIGINT, SIGTERM or\n"
               "SIGHUP stopped it.");
    zelnor::cli::TextCommand text;
    zelnor::cli::SheetCommand sheet;
    zelnor::cli::ApplyCommand apply;
    const std::array<zelnor::cli::Command*, 3> commands{&text, &sheet, &apply};
    for (auto* command : commands)
        command->addTo(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // CLI11 exits 0 for --help and non-zero for a usage error; every usage error is status 2.
        const int status = app.exit(error);
        return status == 0 ? 0 : 2;
    }
    for (const auto* command : commands) {
        if (app.got_subcommand(std::string(command->name()))) {
            zelnor::cli::StderrFeedback feedback(command->shared().quiet);
            return command->run(feedback);
        }
    }
    return 2;
}
