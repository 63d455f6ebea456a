// zelnor-cli apply: edited CSV and JSON Lines listings written back into copies of the forms, checked
// by listing the applied tree again and by comparing the forms' bytes line by line.
#include "listing/translations.h"
#include "tests/support/recording_feedback.h"
#include "tests/support/run_program.h"
#include "tests/support/temporary_folder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

using zelnor::test::readFile;
using zelnor::test::runProgram;
using zelnor::test::TemporaryFolder;

namespace {

const std::string kCli = ZELNOR_CLI_PATH;

const std::string kMainForm = "VERSION 5.00\r\n"
                              "Begin VB.Form frmMain \r\n"
                              "   Caption         =   \"Main window\"\r\n"
                              "   ClientHeight    =   3000\r\n"
                              "   Begin VB.CommandButton cmdOK \r\n"
                              "      Caption         =   \"OK\"\r\n"
                              "      ToolTipText     =   \"Press \"\"OK\"\"\"\r\n"
                              "   End\r\n"
                              "   Begin MSComctlLib.ListView lvwItems \r\n"
                              "      NumberColumns   =   2\r\n"
                              "      ColHeading(1)   =   \"Name\"\r\n"
                              "   End\r\n"
                              "End\r\n"
                              "Attribute VB_Name = \"frmMain\"\r\n"
                              "Private Sub cmdOK_Click()\r\n"
                              "   Caption = \"OK\"\r\n"
                              "End Sub\r\n";

// A form whose line ends a version control system converted to LF.
const std::string kLfForm = "VERSION 5.00\n"
                            "Begin VB.Form frmLf\n"
                            "   Begin VB.Label lblLf\n"
                            "      Caption         =   \"Unix\"\n"
                            "   End\n"
                            "End\n";

std::string fontForm(const std::string& name, int charset, const std::string& caption) {
    return "VERSION 5.00\r\nBegin VB.Form frm" + name + "\r\n   Caption         =   \"" + caption +
           "\"\r\n   BeginProperty Font\r\n      Charset         =   " + std::to_string(charset) +
           "\r\n   EndProperty\r\nEnd\r\n";
}

// GBK: "亊" is 0x81 0x7E, its second byte that of "~"; "表" is 0xB1 0xED.
const std::string kGbkForm = fontForm("Gbk", 134, "\xB1\xED\xB1\xED");
// Big5: "中文"; in the edit, "才" is 0xA4 0x7E and "許" 0xB3 0x5C, their second bytes those of "~"
// and of a backslash.
const std::string kBig5Form = fontForm("Big5", 136, "\xA4\xA4\xA4\xE5");
// Windows-1256: "مرحبا".
const std::string kArabicForm = fontForm("Arabic", 178, "\xE3\xD1\xCD\xC8\xC7");

struct Tree {
    TemporaryFolder folder;
    Tree() {
        folder.write("src/Main.frm", kMainForm);
        folder.write("src/unix/Lf.frm", kLfForm);
        folder.write("src/asia/Gbk.frm", kGbkForm);
        folder.write("src/asia/Arabic.frm", kArabicForm);
        folder.write("src/asia/Big5.frm", kBig5Form);
    }
    std::string src() const { return folder / "src"; }
    std::string out() const { return folder / "out"; }
    std::string list(const std::string& format, const std::string& tree) const {
        const std::string file = folder / ("listing." + format);
        const auto run = runProgram(kCli, {"text", tree, "--format", format, "-o", file, "--quiet"});
        EXPECT_EQ(run.exitStatus, 0) << run.standardError;
        return readFile(file);
    }
    zelnor::test::ProgramResult apply(const std::string& translations,
                                      std::vector<std::string> extra = {}) const {
        const std::string file = folder.write("edited.txt", translations);
        std::vector<std::string> arguments{"apply", src(), file};
        if (extra.empty())
            extra = {"-o", out()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return runProgram(kCli, arguments);
    }
    // The source tree with the output folder laid over it.
    std::string applied() const {
        const std::string tree = folder / "applied";
        std::filesystem::copy(src(), tree, std::filesystem::copy_options::recursive);
        std::filesystem::copy(out(), tree,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        return tree;
    }
};

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

std::vector<std::string> linesOf(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto end = bytes.find('\n', at);
        lines.push_back(bytes.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at));
        at = end == std::string::npos ? bytes.size() : end + 1;
    }
    return lines;
}

std::set<std::string> filesUnder(const std::string& folder) {
    std::set<std::string> files;
    if (!std::filesystem::exists(folder))
        return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.insert(std::filesystem::relative(entry.path(), folder).string());
    return files;
}

struct RoundTrip {
    const char* name;
    const char* format;
    std::function<std::string(const std::string&)> edit; // the listing, edited
    // The form changed, and its lines (from 1) with their new bytes.
    std::string form;
    std::map<int, std::string> lines;
    const char* summary;
};

std::vector<RoundTrip> roundTrips() {
    return {
        {"CaptionWithQuotesCommasAndTilde",
         "csv",
         [](const std::string& l) {
             return replaced(l, ",cmdOK,,0,OK,", ",cmdOK,,0,\"Say \"\"yes\"\", or ~\",");
         },
         "Main.frm",
         {{6, "      Caption         =   \"Say \"\"yes\"\", or ~\"\r\n"}},
         "1 texts changed in 1 form files"},
        {"ToolTipAndListHeading",
         "csv",
         [](const std::string& l) {
             return replaced(replaced(l, "\"Press \"\"OK\"\"\"", "Drücken"), ",1,Name,", ",1,Nom,");
         },
         "Main.frm",
         {{7, "      ToolTipText     =   \"Dr\xFC"
              "cken\"\r\n"},
          {11, "      ColHeading(1)   =   \"Nom\"\r\n"}},
         "2 texts changed in 1 form files"},
        {"LineEndsOfLfKept",
         "jsonl",
         [](const std::string& l) { return replaced(l, "\"caption\":\"Unix\"", "\"caption\":\"Été\""); },
         "unix/Lf.frm",
         {{4, "      Caption         =   \"\xC9t\xE9\"\n"}},
         "1 texts changed in 1 form files"},
        {"GbkTrailByteOfTilde",
         "csv",
         [](const std::string& l) { return replaced(l, ",表表,", ",\"亊\"\"表\","); },
         "asia/Gbk.frm",
         {{3, "   Caption         =   \"\x81\x7E\"\"\xB1\xED\"\r\n"}},
         "1 texts changed in 1 form files"},
        {"Big5TrailBytesOfTildeAndBackslash",
         "csv",
         // "許" last, its backslash byte just before the closing quote.
         [](const std::string& l) { return replaced(l, ",中文,", ",\"才 ~ \"\"許\","); },
         "asia/Big5.frm",
         {{3, "   Caption         =   \"\xA4\x7E ~ \"\"\xB3\x5C\"\r\n"}},
         "1 texts changed in 1 form files"},
        {"Windows1256",
         "jsonl",
         [](const std::string& l) { return replaced(l, "مرحبا", "سلام \\\"x\\\""); },
         "asia/Arabic.frm",
         {{3, "   Caption         =   \"\xD3\xE1\xC7\xE3 \"\"x\"\"\"\r\n"}},
         "1 texts changed in 1 form files"},
    };
}

class ApplyRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(ApplyRoundTrip, changesExactlyTheEditedTextsAndNoOtherByte) {
    const RoundTrip& c = GetParam();
    Tree tree;
    const std::string listing = tree.list(c.format, tree.src());
    const std::string edited = c.edit(listing);
    const auto run = tree.apply(edited, {"-o", tree.out()});
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_NE(run.standardError.find(c.summary), std::string::npos) << run.standardError;
    EXPECT_EQ(filesUnder(tree.out()), std::set<std::string>{c.form});

    const auto before = linesOf(readFile(tree.src() + "/" + c.form));
    const auto after = linesOf(readFile(tree.out() + "/" + c.form));
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t at = 0; at < before.size(); ++at) {
        const auto changed = c.lines.find(static_cast<int>(at + 1));
        EXPECT_EQ(after[at], changed == c.lines.end() ? before[at] : changed->second) << "line " << at + 1;
    }
    // Listing the applied tree gives the edited listing's records (the folder walk's order may differ
    // in the copy).
    auto relisted = linesOf(tree.list(c.format, tree.applied()));
    auto expected = linesOf(edited);
    std::sort(relisted.begin(), relisted.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(relisted, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ApplyRoundTrip, testing::ValuesIn(roundTrips()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ApplyCommand, anUnchangedListingWritesNothing) {
    for (const std::string format : {"csv", "jsonl"}) {
        Tree tree;
        const auto run = tree.apply(tree.list(format, tree.src()));
        EXPECT_EQ(run.exitStatus, 0) << run.standardError;
        EXPECT_NE(run.standardError.find("Nothing to change"), std::string::npos) << run.standardError;
        EXPECT_FALSE(std::filesystem::exists(tree.out())) << format;
    }
}

TEST(ApplyCommand, aSpreadsheetsCsvWithByteOrderMarkAndQuotedFieldsIsRead) {
    Tree tree;
    const std::string listing = tree.folder.write("listing.csv", tree.list("csv", tree.src()));
    const std::string edited = tree.folder / "edited.csv";
    // Python's csv module quotes every field and starts the file with a byte order mark, as a
    // spreadsheet program saving "CSV UTF-8" does.
    const auto python = runProgram("/usr/bin/python3",
                                   {"-c",
                                    "import csv,sys\n"
                                    "rows=list(csv.reader(open(sys.argv[1],newline='',encoding='utf-8')))\n"
                                    "for r in rows[1:]:\n"
                                    "    if r[4]=='cmdOK': r[7]='Ja, \"gut\"'\n"
                                    "with open(sys.argv[2],'w',newline='',encoding='utf-8-sig') as f:\n"
                                    "    csv.writer(f,quoting=csv.QUOTE_ALL).writerows(rows)\n",
                                    listing, edited});
    ASSERT_EQ(python.exitStatus, 0) << python.standardError;
    const auto run = runProgram(kCli, {"apply", tree.src(), edited, "-o", tree.out(), "--quiet"});
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_NE(readFile(tree.out() + "/Main.frm").find("Caption         =   \"Ja, \"\"gut\"\"\"\r\n"),
              std::string::npos);
}

TEST(ApplyCommand, checkReportsWhatWouldChangeAndWritesNothing) {
    Tree tree;
    const std::string edited =
        replaced(replaced(tree.list("csv", tree.src()), ",1,Name,", ",1,Nom,"), "Unix", "Linux");
    const auto run = tree.apply(edited, {"--check"});
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_NE(run.standardError.find("2 texts in 2 form files"), std::string::npos) << run.standardError;
    EXPECT_FALSE(std::filesystem::exists(tree.out()));
}

struct RowError {
    const char* name;
    std::function<std::string(const std::string& listing, const Tree& tree)> edit;
    const char* message;
};

class ApplyRowError : public testing::TestWithParam<RowError> {};

TEST_P(ApplyRowError, namesTheRowAndWritesNothing) {
    const RowError& c = GetParam();
    Tree tree;
    const std::string listing = tree.list("csv", tree.src());
    // A good edit beside the bad row, so that a partial write would show.
    const std::string edited = c.edit(replaced(listing, ",1,Name,", ",1,Nom,"), tree);
    const auto run = tree.apply(edited);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.standardError.find(c.message), std::string::npos) << run.standardError;
    EXPECT_NE(run.standardError.find("nothing was written"), std::string::npos) << run.standardError;
    EXPECT_FALSE(std::filesystem::exists(tree.out()));
    EXPECT_EQ(readFile(tree.src() + "/asia/Gbk.frm"), kGbkForm);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ApplyRowError,
    testing::Values(
        RowError{
            "CharacterThePageCannotHold",
            [](const std::string& l, const Tree&) { return replaced(l, ",cmdOK,,0,OK,", ",cmdOK,,0,好,"); },
            "CP1252 cannot hold the character \"好\" (U+597D) (Main.frm, line 6, cmdOK) ("},
        RowError{"RowForAChangedForm",
                 [](const std::string& l, const Tree& tree) {
                     // A line put in before the button moves it: the row's line holds it no more.
                     tree.folder.write("src/Main.frm",
                                       replaced(kMainForm, "   ClientHeight",
                                                "   ClientWidth     =   10\r\n   ClientHeight"));
                     return replaced(l, ",cmdOK,,0,OK,", ",cmdOK,,0,Okay,");
                 },
                 "line 5 of Main.frm no longer holds cmdOK (the form changed since it was listed)"},
        RowError{"DuplicateRow",
                 [](const std::string& l, const Tree&) { return l + "Main.frm,5,1,Main,cmdOK,,0,OK,\r\n"; },
                 "is given twice ("},
        RowError{"UnknownFile",
                 [](const std::string& l, const Tree&) { return l + "Other.frm,5,1,Main,cmdOK,,0,OK,\r\n"; },
                 "no form file Other.frm is listed under"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ApplyCommand, theRowsLineInTheListingIsNamed) {
    Tree tree;
    const std::string listing = tree.list("csv", tree.src());
    const auto run = tree.apply(listing + "Other.frm,5,1,Main,cmdOK,,0,OK,\r\n");
    const std::string file = tree.folder / "edited.txt";
    const auto rows = std::count(listing.begin(), listing.end(), '\n');
    EXPECT_NE(run.standardError.find("(" + file + ", line " + std::to_string(rows + 1) + ")"),
              std::string::npos)
        << run.standardError;
}

TEST(ApplyCommand, anOutputFolderInsideTheListedFolderIsError75) {
    Tree tree;
    const std::string edited = replaced(tree.list("csv", tree.src()), ",1,Name,", ",1,Nom,");
    for (const std::string& output : {tree.src(), tree.src() + "/translated", tree.src() + "/asia/"}) {
        const auto run = tree.apply(edited, {"-o", output});
        EXPECT_EQ(run.exitStatus, 1) << output;
        EXPECT_NE(run.standardError.find("Error 75: "), std::string::npos) << run.standardError;
        EXPECT_EQ(readFile(tree.src() + "/Main.frm"), kMainForm);
        EXPECT_FALSE(std::filesystem::exists(tree.src() + "/translated"));
    }
}

} // namespace

namespace {

// The private folders that saves make beside their targets, left anywhere below `folder`.
std::vector<std::string> temporariesUnder(const std::string& folder) {
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.path().filename().string().starts_with(".zelnor-"))
            left.push_back(entry.path().string());
    return left;
}

std::map<std::string, std::string> bytesUnder(const std::string& folder) {
    std::map<std::string, std::string> bytes;
    for (const auto& file : filesUnder(folder))
        bytes[file] = readFile(folder + "/" + file);
    return bytes;
}

TEST(ApplyInPlace, anUnchangedListingOrACheckChangesNoFile) {
    for (const bool check : {false, true}) {
        SCOPED_TRACE(check ? "--check" : "identity");
        Tree tree;
        std::string listing = tree.list("csv", tree.src());
        if (check)
            listing = replaced(listing, ",1,Name,", ",1,Nom,");
        const auto before = bytesUnder(tree.src());
        const auto touched = std::filesystem::last_write_time(tree.src() + "/Main.frm");
        std::vector<std::string> arguments{"--in-place"};
        if (check)
            arguments.push_back("--check");
        const auto run = tree.apply(listing, arguments);
        EXPECT_EQ(run.exitStatus, 0) << run.standardError;
        EXPECT_NE(run.standardError.find(check ? "1 texts in 1 form files" : "Nothing to change"),
                  std::string::npos)
            << run.standardError;
        EXPECT_EQ(bytesUnder(tree.src()), before);
        EXPECT_EQ(std::filesystem::last_write_time(tree.src() + "/Main.frm"), touched);
        EXPECT_TRUE(temporariesUnder(tree.folder.path()).empty());
    }
}

TEST(ApplyInPlace, anEditReplacesTheFormsKeepingTheirModeAndLeavingNoTemporary) {
    Tree tree;
    const std::string edited = replaced(replaced(tree.list("jsonl", tree.src()), "\"caption\":\"Unix\"",
                                                 "\"caption\":\"Été ~ \\\"x\\\", y\""),
                                        "\"caption\":\"Name\"", "\"caption\":\"Nom\"");
    std::filesystem::permissions(tree.src() + "/unix/Lf.frm", std::filesystem::perms(0640));
    std::filesystem::permissions(tree.src() + "/Main.frm", std::filesystem::perms(0604));
    const auto before = bytesUnder(tree.src());
    const auto run = tree.apply(edited, {"--in-place", "--verbose"});
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_NE(run.standardError.find("2 texts changed in 2 form files"), std::string::npos)
        << run.standardError;
    for (const std::string form : {"Main.frm", "unix/Lf.frm"})
        EXPECT_NE(run.standardError.find("Replaced " + tree.src() + "/" + form), std::string::npos)
            << run.standardError;
    EXPECT_EQ(std::filesystem::status(tree.src() + "/unix/Lf.frm").permissions(),
              std::filesystem::perms(0640));
    EXPECT_EQ(std::filesystem::status(tree.src() + "/Main.frm").permissions(), std::filesystem::perms(0604));
    EXPECT_TRUE(temporariesUnder(tree.folder.path()).empty());
    EXPECT_FALSE(std::filesystem::exists(tree.out()));

    auto expected = before;
    expected["unix/Lf.frm"] = replaced(kLfForm, "\"Unix\"", "\"\xC9t\xE9 ~ \"\"x\"\", y\"");
    expected["Main.frm"] = replaced(kMainForm, "\"Name\"", "\"Nom\"");
    EXPECT_EQ(bytesUnder(tree.src()), expected);
    auto relisted = linesOf(tree.list("jsonl", tree.src()));
    auto wanted = linesOf(edited);
    std::sort(relisted.begin(), relisted.end());
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(relisted, wanted);
}

TEST(ApplyInPlace, aFormReachedThroughALinkIsReplacedWhereTheLinkLeads) {
    Tree tree;
    const std::string shared = tree.folder.write("shared/Shared.frm", kLfForm);
    std::filesystem::create_symlink("../shared/Shared.frm", tree.src() + "/Linked.frm");
    std::filesystem::remove(tree.src() + "/unix/Lf.frm");
    const std::string edited = replaced(tree.list("csv", tree.src()), ",Unix,", ",Linked,");
    const auto run = tree.apply(edited, {"--in-place"});
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_TRUE(std::filesystem::is_symlink(tree.src() + "/Linked.frm"));
    EXPECT_EQ(std::filesystem::read_symlink(tree.src() + "/Linked.frm"), "../shared/Shared.frm");
    EXPECT_EQ(readFile(shared), replaced(kLfForm, "\"Unix\"", "\"Linked\""));
    EXPECT_TRUE(temporariesUnder(tree.folder.path()).empty());
}

TEST(ApplyInPlace, aFormListedUnderTwoNamesIsReplacedByNeither) {
    Tree tree;
    std::filesystem::create_symlink("Main.frm", tree.src() + "/Again.frm");
    // The same edit in the rows of both names.
    const std::string edited =
        replaced(replaced(tree.list("csv", tree.src()), ",1,Name,", ",1,Nom,"), ",1,Name,", ",1,Nom,");
    const auto run = tree.apply(edited, {"--in-place"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.standardError.find(" under another name; nothing was replaced ("), std::string::npos)
        << run.standardError;
    EXPECT_EQ(readFile(tree.src() + "/Main.frm"), kMainForm);
    EXPECT_TRUE(temporariesUnder(tree.folder.path()).empty());
}

TEST(ApplyInPlace, anOutputFolderIsRefusedAsAUsageError) {
    Tree tree;
    const std::string edited = replaced(tree.list("csv", tree.src()), ",1,Name,", ",1,Nom,");
    for (const auto& arguments : {std::vector<std::string>{"--in-place", "-o", tree.out()},
                                  std::vector<std::string>{"--verbose", "-o", tree.out()}}) {
        const auto run = tree.apply(edited, arguments);
        EXPECT_EQ(run.exitStatus, 2) << run.standardError;
        EXPECT_EQ(readFile(tree.src() + "/Main.frm"), kMainForm);
        EXPECT_FALSE(std::filesystem::exists(tree.out()));
    }
}

// A feedback that does something to the tree when the run shows a given status, as another program
// could at that moment.
class InterferingFeedback : public zelnor::test::RecordingFeedback {
public:
    InterferingFeedback(std::string status, std::function<void()> act)
        : m_status(std::move(status)), m_act(std::move(act)) {}
    void setStatus(std::string_view text) override {
        RecordingFeedback::setStatus(text);
        if (text == m_status && m_act) {
            m_act();
            m_act = nullptr;
        }
    }

private:
    std::string m_status;
    std::function<void()> m_act;
};

struct Interference {
    const char* name;
    // The status at which the tree is changed, as `at` names it from the source folder, and the change.
    std::function<std::string(const std::string& src)> at;
    std::function<void(const std::string& src)> act;
    bool failsForRootToo;
    std::vector<std::string> inMessage;
    bool mainReplaced;
    std::optional<std::string> lfAfter; // the bytes of unix/Lf.frm after the run, when a file
};

class ApplyInPlaceInterference : public testing::TestWithParam<Interference> {};

TEST_P(ApplyInPlaceInterference, namesWhatWasReplacedAndLeavesNoTemporary) {
    const Interference& c = GetParam();
    if (!c.failsForRootToo && ::geteuid() == 0) {
        // Permissions do not stop root: the case runs again in this program as "nobody".
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        const auto run = zelnor::test::runProgramUnprivileged(
            "/usr/bin/timeout",
            {"-s", "KILL", "50", std::filesystem::read_symlink("/proc/self/exe").string(),
             std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()});
        if (!run)
            GTEST_SKIP() << "no user without privileges to run it as";
        EXPECT_EQ(run->exitStatus, 0) << run->standardOutput << run->standardError;
        EXPECT_NE(run->standardOutput.find("[  PASSED  ] 1 test"), std::string::npos) << run->standardOutput;
        return;
    }
    Tree tree;
    const std::string edited =
        replaced(replaced(tree.list("csv", tree.src()), ",1,Name,", ",1,Nom,"), ",Unix,", ",Linux,");
    const std::string src = tree.src();
    zelnor::listing::ApplyInputs inputs;
    inputs.folder = src;
    inputs.translations = tree.folder.write("edited.csv", edited);
    inputs.inPlace = true;
    inputs.verbose = true;
    InterferingFeedback feedback(c.at(src), [&] { c.act(src); });
    const auto result = zelnor::listing::applyTranslations(inputs, feedback);
    EXPECT_FALSE(result.finished);
    std::string messages;
    for (const auto& message : feedback.messages)
        messages += message + "\n";
    for (const auto& part : c.inMessage)
        EXPECT_NE(messages.find(part), std::string::npos) << part << " in " << messages;
    EXPECT_EQ(readFile(src + "/Main.frm"),
              c.mainReplaced ? replaced(kMainForm, "\"Name\"", "\"Nom\"") : kMainForm);
    if (c.lfAfter) {
        EXPECT_EQ(readFile(src + "/unix/Lf.frm"), *c.lfAfter);
    }
    // A private folder that could not be removed (its folder is read-only now) is named.
    for (const auto& left : temporariesUnder(tree.folder.path()))
        EXPECT_NE(messages.find("; left behind: " + left), std::string::npos) << left << " in " << messages;
    std::filesystem::permissions(src + "/unix", std::filesystem::perms(0755));
}

// The forms are replaced in the listing's order: Main.frm first, then unix/Lf.frm.
INSTANTIATE_TEST_SUITE_P(
    Cases, ApplyInPlaceInterference,
    testing::Values(
        Interference{"FormEditedAfterTheListing",
                     [](const std::string&) { return std::string("Replacing 2 form files"); },
                     [](const std::string& src) {
                         std::ofstream(src + "/unix/Lf.frm", std::ios::app) << "' saved meanwhile\n";
                     },
                     true,
                     {"the form changed since it was listed (", "/unix/Lf.frm)", "nothing was replaced"},
                     false,
                     kLfForm + "' saved meanwhile\n"},
        Interference{
            "FormReplacedByAFolderDuringTheRenames",
            [](const std::string& src) { return "Replaced " + src + "/Main.frm"; },
            [](const std::string& src) {
                std::filesystem::remove(src + "/unix/Lf.frm");
                std::filesystem::create_directory(src + "/unix/Lf.frm");
            },
            true,
            {"the form changed since it was listed; replaced: Main.frm; not replaced: unix/Lf.frm ("},
            true,
            std::nullopt},
        Interference{"FolderMadeReadOnlyDuringTheRenames",
                     [](const std::string& src) { return "Replaced " + src + "/Main.frm"; },
                     [](const std::string& src) {
                         std::filesystem::permissions(src + "/unix", std::filesystem::perms(0555));
                     },
                     false,
                     {"Error 70: ", "; replaced: Main.frm; not replaced: unix/Lf.frm"},
                     true,
                     kLfForm}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
