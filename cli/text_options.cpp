#include "cli/text_options.h"

#include <CLI/CLI.hpp>

namespace zelnor::cli {

void addTextOptions(CLI::App& command, listing::TextListInputs& inputs) {
    command.add_option("FOLDER", inputs.folder, "The folder to search for .frm files")->required();
    command
        .add_option("-o,--output", inputs.outputFile, "The text file to write (an existing one is emptied)")
        ->required();
    command.add_flag_callback(
        "--no-recursive", [&inputs] { inputs.recursive = false; },
        "Read only FOLDER itself, not the folders below it");
    command.footer("Status and message texts go to stderr. Exit status: 0 when the run finished (also when\n"
                   "no form file was found), 1 when an error ended it, 2 on a usage error.");
}

listing::TextListInputs parseTextOptions(const std::vector<std::string>& arguments) {
    CLI::App command{"", "text"};
    listing::TextListInputs inputs;
    addTextOptions(command, inputs);
    // CLI11 takes the arguments last first.
    command.parse(std::vector<std::string>(arguments.rbegin(), arguments.rend()));
    return inputs;
}

} // namespace zelnor::cli
