#pragma once
// A subcommand of zelnor-cli: the options it declares, which the parse fills in, and the run they ask
// for. main.cpp adds every subcommand to the parser and runs the one the command line names; a new
// subcommand is one more class of this kind listed there.
#include "cli/shared_options.h"

#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
}

namespace zelnor::base {
class RunFeedback;
}

namespace zelnor::cli {

class Command {
public:
    virtual ~Command() = default;
    // The parse writes into the object through references the options hold, so it stays in place.
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    // The subcommand's name on the command line.
    virtual std::string_view name() const = 0;

    // Declares the subcommand under `app`, with its options, help texts and footer; parsing a command
    // line with `app` then fills this object, which must outlive the parse. Returns the subcommand.
    virtual CLI::App& addTo(CLI::App& app) = 0;

    // Runs what the parsed options ask for, talking back only through `feedback`. Returns the exit
    // status: 0 when the run finished, 1 when an error ended it or was reported during it.
    virtual int run(base::RunFeedback& feedback) const = 0;

    // The options every subcommand has, as the parse left them.
    const SharedOptions& shared() const { return m_shared; }

protected:
    Command() = default;
    SharedOptions& sharedOptions() { return m_shared; }

private:
    SharedOptions m_shared;
};

// Parses `arguments` (what follows the subcommand's name on the command line, in order) into
// `command`, without running it, so that every option's effect can be checked without a run. A usage
// error throws CLI::ParseError, the same that the command line reports with exit status 2.
void parseArguments(Command& command, const std::vector<std::string>& arguments);

} // namespace zelnor::cli
