// zelnor-cli: the two runs of the Zelnor window for scripts and CI.
#include "base/version.h"
#include "cli/commands.h"

#include <CLI/CLI.hpp>
#include <string>

int main(int argc, char** argv) {
    CLI::App app{"Lists the controls of form description files (.frm): into a tilde-separated text file\n"
                 "for a whole folder tree (text), or into a workbook for one form (sheet).",
                 "zelnor-cli"};
    app.set_version_flag("--version", std::string(zelnor::base::versionText()), "Print the version and exit");
    app.require_subcommand(1);
    app.footer("Run 'zelnor-cli text --help' or 'zelnor-cli sheet --help' for the options of each.\n"
               "Exit status: 0 when the run finished, 1 when an error ended it, 2 on a usage error.");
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
