// What ships beside the programs: the version they print, the manual pages and the bash completion,
// each checked against the options the program itself accepts.
#include "tests/support/run_program.h"
#include "tests/support/temporary_folder.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <sstream>

using zelnor::test::readFile;
using zelnor::test::runProgram;
using zelnor::test::TemporaryFolder;

namespace {

using Words = std::set<std::string>;

// The long options a help text names ("--no-wrap"), version and help included.
Words longOptionsOf(const std::string& help) {
    Words options;
    const std::regex option("--[a-z0-9][a-z0-9-]*");
    for (auto it = std::sregex_iterator(help.begin(), help.end(), option); it != std::sregex_iterator(); ++it)
        options.insert(it->str());
    return options;
}

Words lines(const std::string& text) {
    Words result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.insert(line);
    return result;
}

std::string helpOf(const std::vector<std::string>& arguments) {
    const auto help = runProgram(ZELNOR_CLI_PATH, arguments);
    EXPECT_EQ(help.exitStatus, 0);
    return help.standardOutput;
}

// What the completion offers for the command line `words` (the last one being completed), when run
// in `folder`, one offer a line.
Words completionsFor(const std::string& folder, const std::vector<std::string>& words) {
    std::vector<std::string> arguments{
        "--norc",
        "--noprofile",
        "-c",
        R"(cd "$1" && source "$2" && shift 2 && COMP_WORDS=("$@") && COMP_CWORD=$(($# - 1)) &&
           _zelnor_cli && printf '%s\n' "${COMPREPLY[@]}")",
        "bash",
        folder,
        ZELNOR_COMPLETION_PATH};
    arguments.insert(arguments.end(), words.begin(), words.end());
    const auto run = runProgram("/bin/bash", arguments);
    EXPECT_EQ(run.exitStatus, 0);
    Words offers = lines(run.standardOutput);
    offers.erase("");
    return offers;
}

// A manual page's source with its escapes for the hyphen undone, as a reader sees its options.
std::string manualText(const std::string& path) {
    std::string text = readFile(path);
    for (std::size_t at = 0; (at = text.find("\\-", at)) != std::string::npos;)
        text.replace(at, 2, "-");
    return text;
}

} // namespace

TEST(Version, BothProgramsPrintTheProjectVersionAndTheCommit) {
    const std::regex expected(std::string("Zelnor ") + ZELNOR_VERSION +
                              (ZELNOR_FROM_CHECKOUT ? R"( \(git [0-9a-f]{7,}(-dirty)?\))" : "") + "\n");
    const auto cli = runProgram(ZELNOR_CLI_PATH, {"--version"});
    EXPECT_EQ(cli.exitStatus, 0);
    EXPECT_TRUE(std::regex_match(cli.standardOutput, expected)) << cli.standardOutput;
#ifdef ZELNOR_WINDOW_PATH
    // Without any display to reach: the answer comes before the window system is started.
    const auto window = runProgram("/usr/bin/env", {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
                                                    "QT_QPA_PLATFORM=xcb", ZELNOR_WINDOW_PATH, "--version"});
    EXPECT_EQ(window.exitStatus, 0);
    EXPECT_EQ(window.standardOutput, cli.standardOutput);
#endif
}

TEST(ManualPages, FormatWithoutWarningsAndNameEveryOption) {
    std::vector<std::pair<std::string, Words>> pages{
        {ZELNOR_CLI_MANUAL_PATH, longOptionsOf(helpOf({"--help"}) + helpOf({"text", "--help"}) +
                                               helpOf({"sheet", "--help"}) + helpOf({"apply", "--help"}))}};
#ifdef ZELNOR_WINDOW_PATH
    pages.push_back({ZELNOR_WINDOW_MANUAL_PATH,
                     longOptionsOf(runProgram(ZELNOR_WINDOW_PATH, {"--help"}).standardOutput)});
#endif
    for (const auto& [page, options] : pages) {
        SCOPED_TRACE(page);
        const auto check = runProgram("/usr/bin/groff", {"-ww", "-z", "-man", "-t", page});
        EXPECT_EQ(check.exitStatus, 0);
        EXPECT_EQ(check.standardError, "");
        const auto shown = runProgram("/usr/bin/man", {"--warnings", "-l", page});
        EXPECT_EQ(shown.exitStatus, 0);
        EXPECT_EQ(shown.standardError, "");

        const std::string text = manualText(page);
        EXPECT_FALSE(options.empty());
        for (const auto& option : options)
            EXPECT_NE(text.find(option), std::string::npos) << option << " is missing";
        for (const auto section : {".SH SYNOPSIS", ".SH OPTIONS", ".SH \"EXIT STATUS\"", ".SH EXAMPLES"})
            EXPECT_NE(text.find(section), std::string::npos) << section;
    }
}

// The README's option table has a row for each option of every subcommand, naming in its second
// column exactly the subcommands that take it ("text, sheet, apply"), or "both programs" for the
// options that zelnor and zelnor-cli share.
TEST(Readme, HasARowForEveryOptionNamingTheCommandsThatTakeIt) {
    std::map<std::string, Words> rows; // option → the commands its row names
    std::istringstream readme(readFile(ZELNOR_README_PATH));
    const std::regex row(R"(^\| (.*?) \| (.*?) \| .*)");
    const std::regex command("[a-z]+( programs)?");
    for (std::string line; std::getline(readme, line);) {
        std::smatch match;
        if (!std::regex_match(line, match, row))
            continue;
        const std::string commands = match[2].str();
        Words named;
        for (auto it = std::sregex_iterator(commands.begin(), commands.end(), command);
             it != std::sregex_iterator(); ++it)
            named.insert(it->str());
        for (const auto& option : longOptionsOf(match[1].str()))
            rows[option] = named;
    }
    std::map<std::string, Words> takenBy; // option → the commands whose help names it
    for (const std::string command : {"text", "sheet", "apply"})
        for (const auto& option : longOptionsOf(helpOf({command, "--help"})))
            takenBy[option].insert(command);
    for (const auto& [option, commands] : takenBy) {
        SCOPED_TRACE(option);
        const auto found = rows.find(option);
        ASSERT_NE(found, rows.end()) << option << " has no row";
        if (found->second == Words{"both programs"})
            continue;
        EXPECT_EQ(found->second, commands);
    }
}

TEST(Completion, OffersEachCommandsOwnOptions) {
    TemporaryFolder folder;
    EXPECT_EQ(completionsFor(folder.path(), {"zelnor-cli", ""}),
              (Words{"text", "sheet", "apply", "--help", "--version"}));
    for (const std::string command : {"text", "sheet", "apply"}) {
        SCOPED_TRACE(command);
        Words options = longOptionsOf(helpOf({command, "--help"}));
        EXPECT_EQ(completionsFor(folder.path(), {"zelnor-cli", command, "--"}), options);
    }
}

TEST(Completion, OffersFoldersFormsAndWorkbooksWhereEachBelongs) {
    TemporaryFolder folder;
    for (const auto name :
         {"forms/Main.frm", "forms/Other.FRM", "forms/Notes.txt", "forms/sub/Deep.frm", "out.xls", "out.XLSX",
          "out.txt", "outline/keep", "App.vbp", "All.VBG", "App.vbw"})
        folder.write(name, "");

    struct Case {
        std::vector<std::string> words;
        Words offers;
    };
    const std::vector<Case> cases{
        {{"zelnor-cli", "sh"}, {"sheet"}},
        // A form file or a folder that may hold one; no other file.
        {{"zelnor-cli", "sheet", "forms/"}, {"forms/Main.frm", "forms/Other.FRM", "forms/sub"}},
        // A workbook of either kind, in any letter case, or a folder.
        {{"zelnor-cli", "sheet", "forms/Main.frm", "-o", "out"}, {"out.xls", "out.XLSX", "outline"}},
        {{"zelnor-cli", "sheet", "forms/Main.frm", "--output", "=", "out"},
         {"out.xls", "out.XLSX", "outline"}},
        // The text run lists a folder, or a project or group: no other file is offered.
        {{"zelnor-cli", "text", "--no-recursive", ""}, {"forms", "outline", "App.vbp", "All.VBG"}},
        {{"zelnor-cli", "text", "forms", "--format", ""}, {"tilde", "csv", "jsonl"}},
        {{"zelnor-cli", "text", "forms", "--format", "j"}, {"jsonl"}},
        // A list of kinds goes on after its last comma with the kinds not yet in it.
        {{"zelnor-cli", "text", "forms", "--kinds", ""}, {"frm", "ctl", "pag", "dob"}},
        {{"zelnor-cli", "text", "forms", "--kinds", "frm,"}, {"frm,ctl", "frm,pag", "frm,dob"}},
        {{"zelnor-cli", "text", "forms", "--kinds", "frm,ctl,d"}, {"frm,ctl,dob"}},
        {{"zelnor-cli", "text", "forms", "-o", "out."}, {"out.xls", "out.XLSX", "out.txt"}},
        {{"zelnor-cli", "sheet", "forms/Main.frm", "--encoding", "WINDOWS-125"},
         {"WINDOWS-1250", "WINDOWS-1251", "WINDOWS-1252", "WINDOWS-1253", "WINDOWS-1254", "WINDOWS-1255",
          "WINDOWS-1256", "WINDOWS-1257", "WINDOWS-1258"}},
    };
    for (const auto& [words, offers] : cases) {
        SCOPED_TRACE(words.back());
        EXPECT_EQ(completionsFor(folder.path(), words), offers);
    }
}
