/*
 * Declares the text listing's options on a CLI11 command and can also parse an argument list by
 * itself. addTextOptions ties each option to a field of the caller's TextListInputs, and the parse
 * then writes the fields. parseTextOptions does both on local objects and returns the filled
 * inputs, without starting a listing. Fields whose option is not given keep their defaults.
 */
#include "cli/text_options.h"

#include "cli/encoding_option.h"

#include <CLI/CLI.hpp>

namespace zelnor::cli {

// The callbacks hold `inputs` by reference, so it must not be moved or destroyed between this call
// and the parse.
void addTextOptions(CLI::App& command, listing::TextListInputs& inputs) {
    command.add_option("FOLDER", inputs.folder, "The folder to search for .frm files")->required();
    command
        .add_option("-o,--output", inputs.outputFile, "The text file to write (an existing one is emptied)")
        ->required();
    command.add_flag_callback(
        "--no-recursive", [&inputs] { inputs.recursive = false; },
        "Read only FOLDER itself, not the folders below it");
    auto* utf8 = command.add_flag_callback(
        "--utf8", [&inputs] { inputs.reading.utf8 = true; },
        "Write the listing in UTF-8, each form decoded from its own code page (see --encoding);\n"
        "without it every form's bytes are written as they stand");
    addEncodingOption(
        command, inputs.reading.encoding,
        "With --utf8: the code page of every form, as iconv names it (CP1256, CP936, CP950 ...);\n"
        "decided for each form from its own text when not given")
        ->needs(utf8);
    command.add_flag_callback(
        "--frx", [&inputs] { inputs.reading.resolveFrx = true; },
        "List a caption or tool tip stored in the .frx file beside its form as its text (each line\n"
        "break one space) instead of the reference the form holds");
    // default_str only sets what the help shows, read from inputs.jobs at this moment; a value
    // assigned to it later would not appear there. Range includes both ends: 1 and 256 pass, 0 and
    // 257 are usage errors.
    command
        .add_option("-j,--jobs", inputs.jobs,
                    "Threads that read and scan the form files ahead of the one writing their records\n"
                    "(default: one a core, at most 16); 1 reads them one after another, as --utf8 and\n"
                    "--frx do. The output is the same whatever the number")
        ->check(CLI::Range(1u, 256u))
        ->default_str(std::to_string(inputs.jobs));
    command.footer("Status and message texts go to stderr: on a terminal the files' progress on one line,\n"
                   "otherwise one text a line. Exit status: 0 when the run finished and no error was\n"
                   "reported (also when no form file was found), 1 when an error ended the run or the\n"
                   "listing reported one (\"... In ListFiles\": a folder it could not read, a 32,768th\n"
                   "form file), 2 on a usage error.");
}

listing::TextListInputs parseTextOptions(const std::vector<std::string>& arguments) {
    // The name is given here because `arguments` begin after the subcommand's word and hold no
    // program name.
    CLI::App command{"", "text"};
    listing::TextListInputs inputs;
    addTextOptions(command, inputs);
    // CLI11 takes the arguments last first.
    command.parse(std::vector<std::string>(arguments.rbegin(), arguments.rend()));
    // The parse has already run every callback, so nothing refers to the local `inputs` once it is
    // returned. For {"src", "-o", "out.txt"} the parser was handed {"out.txt", "-o", "src"},
    // giving folder "src" and outputFile "out.txt".
    return inputs;
}

} // namespace zelnor::cli
