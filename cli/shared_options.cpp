/*
 * Adds the options common to the subcommands to a CLI11 command; nothing is stored at that point,
 * since the parse writes later through the references captured here.
 */
#include "cli/shared_options.h"

#include "base/run_feedback.h"
#include "forms/decoder.h"

#include <CLI/CLI.hpp>

namespace zelnor::cli {

void addQuietOption(CLI::App& command, SharedOptions& shared) {
    command.add_flag("--quiet", shared.quiet, "Print no status texts, only messages and errors");
}

CLI::Option* addEncodingOption(CLI::App& command, std::optional<std::string>& encoding,
                               const std::string& help) {
    return command
        .add_option_function<std::string>(
            "--encoding",
            [&encoding](const std::string& name) {
                if (!name.empty())
                    encoding = name;
            },
            help)
        ->check(
            [](const std::string& name) {
                // CLI11 takes an empty string as a pass and any other text as the error, raised
                // before the function above stores the name.
                return forms::isKnownEncoding(name)
                           ? std::string()
                           : "iconv knows no code page \"" + base::visibleText(name) + "\"";
            },
            "")
        ->type_name("NAME");
}

} // namespace zelnor::cli
