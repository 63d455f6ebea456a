#pragma once
// The options of the "sheet" subcommand and what each sets in the spreadsheet run's inputs, apart
// from running the command, so that every option's effect can be checked without a run.
#include "sheet/make_excel_list.h"

#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace zelnor::cli {

// Declares the sheet options, with their help texts, on `command`; parsing a command line with it
// then fills `inputs`, which must outlive the parse.
void addSheetOptions(CLI::App& command, sheet::ExcelListInputs& inputs);

// The inputs that `arguments` (what follows "sheet" on the command line, in order) ask for. A usage
// error throws CLI::ParseError, the same that the command line reports with exit status 2.
sheet::ExcelListInputs parseSheetOptions(const std::vector<std::string>& arguments);

} // namespace zelnor::cli
