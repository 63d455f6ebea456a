// Each command-line option is checked by what it sets in the run's inputs; the runs themselves are
// tested in their own folders, and the built program in the other tests here.
#include "cli/sheet_options.h"
#include "cli/text_options.h"

#include <CLI/CLI.hpp>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>

using zelnor::cli::parseSheetOptions;
using zelnor::cli::parseTextOptions;
using zelnor::listing::TextListInputs;
using zelnor::sheet::ExcelListInputs;

namespace {

// Every field in one line, so that a failed comparison shows which field differs.
std::string describe(const ExcelListInputs& inputs) {
    std::ostringstream text;
    text << "form=" << inputs.formFile << " workbook=" << inputs.workbookFile
         << " bold=" << inputs.headingBold << " eachPage=" << inputs.headingOnEachPage
         << " wrap=" << inputs.wrapText << " portrait=" << inputs.portrait << " widths=";
    for (const auto& width : inputs.columnWidths)
        text << width << ';';
    text << " encoding=" << inputs.encoding.value_or("(detected)") << " frx=" << inputs.resolveFrx;
    return text.str();
}

std::string describe(const TextListInputs& inputs) {
    std::ostringstream text;
    text << "folder=" << inputs.folder << " output=" << inputs.outputFile << " recursive=" << inputs.recursive
         << " utf8=" << inputs.reading.utf8 << " encoding=" << inputs.reading.encoding.value_or("(decided)")
         << " frx=" << inputs.reading.resolveFrx << " jobs=" << inputs.jobs;
    return text.str();
}

template <typename Inputs> struct OptionCase {
    std::vector<std::string> arguments;
    // What the arguments change against the inputs' defaults.
    std::function<void(Inputs&)> effect;
};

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
    for (const auto& option : cases) {
        auto arguments = required;
        arguments.insert(arguments.end(), option.arguments.begin(), option.arguments.end());
        ExcelListInputs expected;
        expected.formFile = "Main.frm";
        expected.workbookFile = "Main.xls";
        option.effect(expected);
        SCOPED_TRACE(option.arguments.empty() ? "(none)" : option.arguments.front());
        EXPECT_EQ(describe(parseSheetOptions(arguments)), describe(expected));
    }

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
    };
    for (const auto& option : cases) {
        auto arguments = required;
        arguments.insert(arguments.end(), option.arguments.begin(), option.arguments.end());
        TextListInputs expected;
        expected.folder = "forms";
        expected.outputFile = "out.txt";
        option.effect(expected);
        SCOPED_TRACE(option.arguments.empty() ? "(none)" : option.arguments.front());
        EXPECT_EQ(describe(parseTextOptions(arguments)), describe(expected));
    }

    const auto reordered = parseTextOptions({"--no-recursive", "--output", "out.txt", "forms"});
    EXPECT_EQ(describe(reordered),
              "folder=forms output=out.txt recursive=0 utf8=0 encoding=(decided) frx=0 jobs=" +
                  std::to_string(zelnor::listing::defaultListingJobs()));
    EXPECT_GE(zelnor::listing::defaultListingJobs(), 1u);
    EXPECT_LE(zelnor::listing::defaultListingJobs(), 16u);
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
         }) {
        SCOPED_TRACE(arguments.back());
        EXPECT_THROW(parseTextOptions(arguments), CLI::ParseError);
    }
}
