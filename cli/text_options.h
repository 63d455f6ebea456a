#pragma once
// The options of the "text" subcommand and what each sets in the text listing run's inputs, apart
// from running the command, so that every option's effect can be checked without a run.
#include "listing/make_text_list.h"

#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace zelnor::cli {

// Declares the text options, with their help texts, on `command`; parsing a command line with it
// then fills `inputs`, which must outlive the parse.
void addTextOptions(CLI::App& command, listing::TextListInputs& inputs);

// The inputs that `arguments` (what follows "text" on the command line, in order) ask for. A usage
// error throws CLI::ParseError, the same that the command line reports with exit status 2.
listing::TextListInputs parseTextOptions(const std::vector<std::string>& arguments);

} // namespace zelnor::cli
