// A command line the program cannot take is answered in our words, with status 2, and the help fits
// a terminal of 80 columns.
#include "cli/help_layout.h"
#include "tests/support/run_program.h"

#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using zelnor::test::runProgram;

// Runs the program with one wrong command line at a time and compares the whole of stderr, so both
// the sentence and the help hint after it are fixed word for word.
TEST(UsageMessages, EachMisuseIsToldInOurWordsWithStatusTwo) {
    // A message ends with the hint for the place the mistake belongs to: the command's own help
    // once a command is known, the program's help before that.
    const std::string textHelp = "Run 'zelnor-cli text --help' for its options.\n";
    const std::string sheetHelp = "Run 'zelnor-cli sheet --help' for its options.\n";
    const std::string programHelp = "Run 'zelnor-cli --help' for the commands.\n";
    // Repeats are counted across both names of an option: -j, -j and --jobs make 3. For --jobs, 0
    // and 257 stand just outside 1 to 256, and 99999999999, too large for 32 bits, must still be
    // told as out of range and not as no number. "-1" is taken as the value of --jobs, not as an
    // option, and is then no number.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"bogus"}, "unknown command \"bogus\": use text or sheet\n" + programHelp},
        {{}, "no command given: use text or sheet\n" + programHelp},
        {{"--bogus"}, "unknown option \"--bogus\": use text or sheet, then its options\n" + programHelp},
        {{"text", "forms", "-o", "out.txt", "--bogus"}, "unknown option \"--bogus\" for text\n" + textHelp},
        {{"sheet", "Main.frm", "-o", "out.xls", "-x"}, "unknown option \"-x\" for sheet\n" + sheetHelp},
        {{"text", "forms", "more", "-o", "out.txt"},
         "\"more\" is one argument too many: text takes one FOLDER\n" + textHelp},
        {{"text"}, "FOLDER is missing\n" + textHelp},
        {{"text", "forms"}, "--output FILE is missing\n" + textHelp},
        {{"sheet", "Main.frm"}, "--output WORKBOOK is missing\n" + sheetHelp},
        {{"text", "forms", "-o"}, "--output needs its FILE\n" + textHelp},
        {{"text", "forms", "-o", "a", "-o", "b"}, "--output given twice: give it once\n" + textHelp},
        {{"text", "forms", "-o", "a", "-j", "2", "-j", "3", "--jobs", "4"},
         "--jobs given 3 times: give it once\n" + textHelp},
        {{"text", "forms", "-o", "a", "--jobs", "abc"},
         "--jobs: \"abc\" is no number (N, 1 to 256)\n" + textHelp},
        {{"text", "forms", "-o", "a", "--jobs", "-1"},
         "--jobs: \"-1\" is no number (N, 1 to 256)\n" + textHelp},
        {{"text", "forms", "-o", "a", "--jobs", "0"},
         "--jobs: \"0\" is out of range (N, 1 to 256)\n" + textHelp},
        {{"text", "forms", "-o", "a", "--jobs", "257"},
         "--jobs: \"257\" is out of range (N, 1 to 256)\n" + textHelp},
        {{"text", "forms", "-o", "a", "--jobs", "99999999999"},
         "--jobs: \"99999999999\" is out of range (N, 1 to 256)\n" + textHelp},
        {{"text", "forms", "-o", "a", "--format", "xml"},
         "--format: \"xml\" is no format (tilde, csv or jsonl)\n" + textHelp},
        {{"text", "forms", "-o", "a", "--encoding", "CP1256"},
         "--encoding is only for --utf8: give that too\n" + textHelp},
        {{"text", "forms", "-o", "a", "--utf8", "--encoding", "NO-SUCH"},
         "--encoding: iconv knows no code page \"NO-SUCH\"\n" + textHelp},
        {{"sheet", "Main.frm", "-o", "a.xls", "--widths", "1,2"},
         "--widths: \"1,2\" is no list of six widths\n" + sheetHelp},
        // An argument is shown as a status shows a file name: no control character reaches the terminal.
        {{"bo\x1b[2Jgus"}, "unknown command \"bo\\e[2Jgus\": use text or sheet\n" + programHelp},
    };
    for (const auto& [arguments, message] : cases) {
        SCOPED_TRACE(message);
        const auto run = runProgram(ZELNOR_CLI_PATH, arguments);
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.standardError, message);
        // Standard output stays empty, so a pipe that reads the records gets no message mixed in.
        EXPECT_EQ(run.standardOutput, "");
    }
}

TEST(UsageMessages, HelpFitsEightyColumnsAndNamesValuesReadably) {
    for (const auto& arguments :
         std::vector<std::vector<std::string>>{{"--help"}, {"text", "--help"}, {"sheet", "--help"}}) {
        SCOPED_TRACE(arguments.front());
        const auto run = runProgram(ZELNOR_CLI_PATH, arguments);
        EXPECT_EQ(run.exitStatus, 0);
        std::istringstream lines(run.standardOutput);
        for (std::string line; std::getline(lines, line);) {
            // size() counts bytes, which are columns as long as the help is ASCII; a character of
            // several bytes would count more than once.
            EXPECT_LE(line.size(), zelnor::cli::kHelpColumns) << line;
            // The parser's own labels.
            for (const char* label : {"TEXT", "UINT", "REQUIRED", "Needs:", "[1 - 256]", "=tilde"})
                EXPECT_EQ(line.find(label), std::string::npos) << line;
        }
    }
    const std::string text = runProgram(ZELNOR_CLI_PATH, {"text", "--help"}).standardOutput;
    // The line break and two blanks before a name pin it to the start of its own line, and the
    // blank after it shows that the value's name ends there.
    for (const char* name :
         {"\n  -o,--output FILE ", "\n  -j,--jobs N ", "\n  --format FORMAT ", "\n  --encoding NAME "})
        EXPECT_NE(text.find(name), std::string::npos) << name;
    // The descriptions read as flowing text: a line break and the indent after it are one space.
    const std::string flowing = std::regex_replace(text, std::regex("\n +"), " ");
    // Searched in the flowing text because the help may break these phrases at a blank.
    for (const char* told :
         {"N, 1 to 256, default two fewer than the cores", "tilde, csv or jsonl, default tilde"})
        EXPECT_NE(flowing.find(told), std::string::npos) << told;
}

TEST(UsageMessages, TextsFlowIntoLinesOfTheWidthGiven) {
    using zelnor::cli::flowed;
    // Text, indent, width, whether the first line is indented, and the result. A line may fill its
    // width exactly: "one two" is 7 wide, which with an indent of 2 makes 9 and with 4 makes 11.
    // Runs of blanks shrink to one and those at the ends go; an empty text stays empty even where
    // an indent is given.
    const std::vector<std::tuple<std::string, std::size_t, std::size_t, bool, std::string>> cases{
        {"one two three", 0, 7, true, "one two\nthree"},
        {"one two three", 2, 9, true, "  one two\n  three"},
        {"one two three", 4, 11, false, "one two\n    three"},
        // A word longer than a line stands alone, uncut.
        {"a enormousword b", 0, 5, true, "a\nenormousword\nb"},
        {"  spaced   out  ", 0, 80, true, "spaced out"},
        {"", 3, 80, false, ""},
    };
    for (const auto& [text, indent, width, indentFirst, expected] : cases)
        EXPECT_EQ(flowed(text, indent, width, indentFirst), expected) << text;
}
