// Each command-line option is checked by what it sets in the run's inputs; the runs themselves are
// tested in their own folders, and the built program in the other tests here.
#include "cli/sheet_command.h"
#include "cli/text_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <set>

using zelnor::cli::SharedOptions;
using zelnor::cli::SheetCommand;
using zelnor::cli::TextCommand;
using zelnor::listing::TextListInputs;
using zelnor::sheet::ExcelListInputs;

// Failure messages print every field of the inputs. Each printer binds all fields by name: a field
// added to the inputs fails to compile here until it is printed too, and the table's comparison is
// the inputs' own ==, so no field can be left out of either.
namespace zelnor::forms {

void PrintTo(const FormReading& reading, std::ostream* out) {
    const auto& [utf8, encoding, resolveFrx] = reading;
    *out << "{utf8=" << utf8 << " encoding=" << testing::PrintToString(encoding)
         << " resolveFrx=" << resolveFrx << '}';
}

} // namespace zelnor::forms

namespace zelnor::listing {

void PrintTo(const TextListInputs& inputs, std::ostream* out) {
    const auto& [folder, outputFile, recursive, reading, jobs, missingFolderIsError, format, keepGoing,
                 toStandardOutput, kinds] = inputs;
    *out << "{folder=" << testing::PrintToString(folder)
         << " outputFile=" << testing::PrintToString(outputFile) << " recursive=" << recursive
         << " reading=" << testing::PrintToString(reading) << " jobs=" << jobs
         << " missingFolderIsError=" << missingFolderIsError << " format=" << formatName(format)
         << " keepGoing=" << keepGoing << " toStandardOutput=" << toStandardOutput
         << " kinds=" << formKindsList(kinds) << '}';
}

} // namespace zelnor::listing

namespace zelnor::sheet {

void PrintTo(const ExcelListInputs& inputs, std::ostream* out) {
    const auto& [formFile, workbookFile, headingBold, headingOnEachPage, wrapText, portrait, columnWidths,
                 encoding, resolveFrx] = inputs;
    *out << "{formFile=" << testing::PrintToString(formFile)
         << " workbookFile=" << testing::PrintToString(workbookFile) << " headingBold=" << headingBold
         << " headingOnEachPage=" << headingOnEachPage << " wrapText=" << wrapText << " portrait=" << portrait
         << " columnWidths=" << testing::PrintToString(columnWidths)
         << " encoding=" << testing::PrintToString(encoding) << " resolveFrx=" << resolveFrx << '}';
}

} // namespace zelnor::sheet

namespace zelnor::cli {

void PrintTo(const SharedOptions& shared, std::ostream* out) {
    const auto& [quiet] = shared;
    *out << "{quiet=" << quiet << '}';
}

} // namespace zelnor::cli

namespace {

// The run's inputs that `arguments` (what follows the subcommand's name) ask for.
template <typename CommandType> auto inputsOf(const std::vector<std::string>& arguments) {
    CommandType command;
    zelnor::cli::parseArguments(command, arguments);
    return command.inputs();
}

ExcelListInputs parseSheetOptions(const std::vector<std::string>& arguments) {
    return inputsOf<SheetCommand>(arguments);
}

TextListInputs parseTextOptions(const std::vector<std::string>& arguments) {
    return inputsOf<TextCommand>(arguments);
}

// What a parse leaves in a subcommand: its run's inputs and the options every subcommand has.
template <typename Inputs> struct ParsedOptions {
    Inputs inputs;
    SharedOptions shared;

    bool operator==(const ParsedOptions&) const = default;
};

template <typename Inputs> void PrintTo(const ParsedOptions<Inputs>& parsed, std::ostream* out) {
    *out << "{inputs=" << testing::PrintToString(parsed.inputs)
         << " shared=" << testing::PrintToString(parsed.shared) << '}';
}

template <typename Inputs> struct OptionCase {
    std::vector<std::string> arguments;
    // What the arguments change against the inputs' defaults.
    std::function<void(Inputs&)> effect;
    SharedOptions shared{};
};

// Checks every row of `cases`: `required` followed by the row's arguments parse into
// `requiredInputs` changed by the row's effect, and nothing else. Then every option the subcommand
// declares, but for the required ones that every row gives, must appear in a row that changes
// something: an option added without a row, or one whose row finds it setting nothing, fails.
template <typename CommandType, typename Inputs>
void expectEachOptionSetsItsInput(const std::vector<std::string>& required, const Inputs& requiredInputs,
                                  const std::vector<OptionCase<Inputs>>& cases) {
    const ParsedOptions<Inputs> unchanged{requiredInputs, {}};
    std::set<std::string> shown;
    for (const auto& option : cases) {
        auto arguments = required;
        arguments.insert(arguments.end(), option.arguments.begin(), option.arguments.end());
        ParsedOptions<Inputs> expected{requiredInputs, option.shared};
        option.effect(expected.inputs);
        SCOPED_TRACE(option.arguments.empty() ? "(none)" : option.arguments.front());
        CommandType command;
        zelnor::cli::parseArguments(command, arguments);
        EXPECT_EQ((ParsedOptions<Inputs>{command.inputs(), command.shared()}), expected);
        if (expected != unchanged)
            shown.insert(option.arguments.begin(), option.arguments.end());
    }

    CLI::App app;
    CommandType command;
    const CLI::App& subcommand = command.addTo(app);
    for (const CLI::Option* declared : subcommand.get_options()) {
        if (declared == subcommand.get_help_ptr() || declared->get_required())
            continue;
        std::vector<std::string> names;
        for (const auto& name : declared->get_lnames())
            names.push_back("--" + name);
        for (const auto& name : declared->get_snames())
            names.push_back("-" + name);
        EXPECT_TRUE(
            std::any_of(names.begin(), names.end(), [&](const auto& name) { return shown.contains(name); }))
            << declared->get_name() << " has no row that shows what it sets";
    }
}

} // namespace

TEST(SheetOptions, EachOptionSetsItsInputAndNothingElse) {
    const std::vector<std::string> required{"Main.frm", "-o", "Main.xls"};
    const std::vector<OptionCase<ExcelListInputs>> cases{
        {{}, [](ExcelListInputs&) {}},
        {{"--no-bold"}, [](ExcelListInputs& inputs) { inputs.headingBold = false; }},
        {{"--no-repeat-heading"}, [](ExcelListInputs& inputs) { inputs.headingOnEachPage = false; }},
        {{"--no-wrap"}, [](ExcelListInputs& inputs) { inputs.wrapText = false; }},
        {{"--portrait"}, [](ExcelListInputs& inputs) { inputs.portrait = true; }},
        // Widths are kept as typed: the run tells a width it cannot use, naming it.
        {{"--widths", "1,2.5,,x,5,6"},
         [](ExcelListInputs& inputs) { inputs.columnWidths = {"1", "2.5", "", "x", "5", "6"}; }},
        {{"--encoding", "WINDOWS-1256"}, [](ExcelListInputs& inputs) { inputs.encoding = "WINDOWS-1256"; }},
        {{"--encoding", ""}, [](ExcelListInputs&) {}},
        {{"--frx"}, [](ExcelListInputs& inputs) { inputs.resolveFrx = true; }},
        {{"--quiet"}, [](ExcelListInputs&) {}, {.quiet = true}},
        {{"--no-bold", "--no-repeat-heading", "--no-wrap", "--portrait", "--widths", "1,2,3,4,5,6",
          "--encoding", "GBK"},
         [](ExcelListInputs& inputs) {
             inputs.headingBold = false;
             inputs.headingOnEachPage = false;
             inputs.wrapText = false;
             inputs.portrait = true;
             inputs.columnWidths = {"1", "2", "3", "4", "5", "6"};
             inputs.encoding = "GBK";
         }},
    };
    ExcelListInputs requiredInputs;
    requiredInputs.formFile = "Main.frm";
    requiredInputs.workbookFile = "Main.xls";
    expectEachOptionSetsItsInput<SheetCommand>(required, requiredInputs, cases);

    // Options may come before the form file, and the output has a long name.
    const auto reordered = parseSheetOptions({"--portrait", "--output", "Out.xls", "Main.frm"});
    EXPECT_EQ(reordered.formFile, "Main.frm");
    EXPECT_EQ(reordered.workbookFile, "Out.xls");
    EXPECT_TRUE(reordered.portrait);
}

TEST(SheetOptions, UsageErrorsThrowTheParseError) {
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"Main.frm"},
             {"-o", "Main.xls"},
             {"Main.frm", "-o", "Main.xls", "--widths", "1,2,3,4,5"},
             {"Main.frm", "-o", "Main.xls", "--widths", "1,2,3,4,5,6,7"},
             {"Main.frm", "-o", "Main.xls", "--encoding", "NO-SUCH-PAGE"},
             {"Main.frm", "-o", "Main.xls", "--landscape"},
             {"Main.frm", "Other.frm", "-o", "Main.xls"},
         }) {
        SCOPED_TRACE(arguments.back());
        EXPECT_THROW(parseSheetOptions(arguments), CLI::ParseError);
    }
}

TEST(TextOptions, EachOptionSetsItsInputAndNothingElse) {
    const std::vector<std::string> required{"forms", "-o", "out.txt"};
    const std::vector<OptionCase<TextListInputs>> cases{
        {{}, [](TextListInputs&) {}},
        {{"--no-recursive"}, [](TextListInputs& inputs) { inputs.recursive = false; }},
        {{"--utf8"}, [](TextListInputs& inputs) { inputs.reading.utf8 = true; }},
        {{"--utf8", "--encoding", "CP1256"},
         [](TextListInputs& inputs) {
             inputs.reading.utf8 = true;
             inputs.reading.encoding = "CP1256";
         }},
        {{"--frx"}, [](TextListInputs& inputs) { inputs.reading.resolveFrx = true; }},
        {{"--jobs", "1"}, [](TextListInputs& inputs) { inputs.jobs = 1; }},
        {{"-j", "7"}, [](TextListInputs& inputs) { inputs.jobs = 7; }},
        {{"--format", "csv"},
         [](TextListInputs& inputs) { inputs.format = zelnor::listing::RecordFormat::Csv; }},
        {{"--format", "jsonl"},
         [](TextListInputs& inputs) { inputs.format = zelnor::listing::RecordFormat::Jsonl; }},
        {{"--format", "tilde"}, [](TextListInputs&) {}},
        {{"--keep-going"}, [](TextListInputs& inputs) { inputs.keepGoing = true; }},
        {{"--kinds", "ctl,frm,pag,dob"},
         [](TextListInputs& inputs) {
             using namespace zelnor::listing;
             inputs.kinds = {kFormKind | kUserControlKind | kPropertyPageKind | kUserDocumentKind};
         }},
        {{"--kinds", "ctl"},
         [](TextListInputs& inputs) { inputs.kinds = {zelnor::listing::kUserControlKind}; }},
        {{"--kinds", "frm"}, [](TextListInputs&) {}},
        {{"--quiet"}, [](TextListInputs&) {}, {.quiet = true}},
    };
    TextListInputs requiredInputs;
    requiredInputs.folder = "forms";
    requiredInputs.outputFile = "out.txt";
    // The command line always treats a missing folder as an error; the window never does.
    requiredInputs.missingFolderIsError = true;
    expectEachOptionSetsItsInput<TextCommand>(required, requiredInputs, cases);

    const auto reordered = parseTextOptions({"--no-recursive", "--output", "out.txt", "forms"});
    TextListInputs expected;
    expected.folder = "forms";
    expected.outputFile = "out.txt";
    expected.recursive = false;
    expected.missingFolderIsError = true;
    EXPECT_EQ(reordered, expected);
    EXPECT_GE(zelnor::listing::defaultListingJobs(), 1u);
    EXPECT_LE(zelnor::listing::defaultListingJobs(), 13u);
}

TEST(TextOptions, UsageErrorsThrowTheParseError) {
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"forms"},
             {"-o", "out.txt"},
             {"forms", "-o", "out.txt", "--recursive"},
             // A code page names how forms are decoded, which only the UTF-8 listing does.
             {"forms", "-o", "out.txt", "--encoding", "CP1256"},
             {"forms", "-o", "out.txt", "--utf8", "--encoding", "NO-SUCH-PAGE"},
             {"forms", "-o", "out.txt", "--jobs", "0"},
             {"forms", "-o", "out.txt", "--jobs", "many"},
             {"forms", "-o", "out.txt", "--format", "CSV"},
             {"forms", "-o", "out.txt", "--format", "xml"},
             {"forms", "-o", "out.txt", "--kinds", ""},
             {"forms", "-o", "out.txt", "--kinds", "frm,"},
             {"forms", "-o", "out.txt", "--kinds", "FRM"},
             {"forms", "-o", "out.txt", "--kinds", "frx"},
         }) {
        SCOPED_TRACE(arguments.back());
        EXPECT_THROW(parseTextOptions(arguments), CLI::ParseError);
    }
}
