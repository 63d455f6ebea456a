// zelnor-cli apply: edited CSV and JSON Lines listings written back into copies of the forms, checked
// by listing the applied tree again and by comparing the forms' bytes line by line.
#include "tests/support/run_program.h"
#include "tests/support/temporary_folder.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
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
// Windows-1256: "مرحبا".
const std::string kArabicForm = fontForm("Arabic", 178, "\xE3\xD1\xCD\xC8\xC7");

struct Tree {
    TemporaryFolder folder;
    Tree() {
        folder.write("src/Main.frm", kMainForm);
        folder.write("src/unix/Lf.frm", kLfForm);
        folder.write("src/asia/Gbk.frm", kGbkForm);
        folder.write("src/asia/Arabic.frm", kArabicForm);
    }
    // The files below src.
    explicit Tree(const std::map<std::string, std::string>& files) {
        for (const auto& [name, bytes] : files)
            folder.write("src/" + name, bytes);
    }
    std::string src() const { return folder / "src"; }
    std::string out() const { return folder / "out"; }
    std::string list(const std::string& format, const std::string& tree,
                     std::vector<std::string> extra = {}) const {
        const std::string file = folder / ("listing." + format);
        std::vector<std::string> arguments{"text", tree, "--format", format, "-o", file, "--quiet"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const auto run = runProgram(kCli, arguments);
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
        std::filesystem::remove_all(tree);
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

// Texts beside their forms: a form without a .frx file, one whose pictures are in a .frx file named
// otherwise than the form, and a GBK form whose caption and tool tip are stored texts.
const std::string kNotesForm = "VERSION 5.00\r\n"
                               "Begin VB.Form frmNotes \r\n"
                               "   Caption         =   \"Notes\"\r\n"
                               "   Begin VB.Label lblNote \r\n"
                               "      Caption         =   \"Short\"\r\n"
                               "      ToolTipText     =   \"Tip\"\r\n"
                               "   End\r\n"
                               "   Begin MSComctlLib.ListView lvwNotes \r\n"
                               "      NumberColumns   =   1\r\n"
                               "      ColHeading(1)   =   \"Name\"\r\n"
                               "   End\r\n"
                               "End\r\n"
                               "Attribute VB_Name = \"frmNotes\"\r\n";

const std::string kPicturesForm = "VERSION 5.00\r\n"
                                  "Begin VB.Form frmPictures \r\n"
                                  "   Caption         =   \"Pictures\"\r\n"
                                  "   Picture         =   \"frmPictures.frx\":0000\r\n"
                                  "   Begin VB.Label lblTitle \r\n"
                                  "      Caption         =   \"Title\"\r\n"
                                  "   End\r\n"
                                  "End\r\n";
// Ten bytes of a picture.
const std::string kPicturesFrx("\x06\x00\x00\x00GIF\x00\x01\x02", 10);

// "表\r\n表表" at 0, "表" at 0x0C.
const std::string kStoredForm = "VERSION 5.00\r\n"
                                "Begin VB.Form frmStored \r\n"
                                "   Caption         =   $\"Stored.frx\":0000\r\n"
                                "   ToolTipText     =   $\"Stored.frx\":000C\r\n"
                                "   BeginProperty Font\r\n"
                                "      Charset         =   134\r\n"
                                "   EndProperty\r\n"
                                "   Begin VB.Label lblGbk \r\n"
                                "      Caption         =   \"\xB1\xED\xB1\xED\xB1\xED\"\r\n"
                                "   End\r\n"
                                "End\r\n";
const std::string kStoredFrx = std::string("\x08\x00\x00\x00\xB1\xED\r\n\xB1\xED\xB1\xED", 12) +
                               std::string("\x02\x00\x00\x00\xB1\xED", 6);

const std::string kUserControl = "VERSION 5.00\r\n"
                                 "Begin VB.UserControl Box \r\n"
                                 "   Begin VB.Label lblBox \r\n"
                                 "      Caption         =   \"Box\"\r\n"
                                 "   End\r\n"
                                 "End\r\n";

std::map<std::string, std::string> frxFiles() {
    return {{"Notes.frm", kNotesForm},
            {"pictures/Pictures.frm", kPicturesForm},
            {"pictures/frmPictures.frx", kPicturesFrx},
            {"asia/Stored.frm", kStoredForm},
            {"asia/Stored.frx", kStoredFrx},
            {"Box.ctl", kUserControl}};
}

// The prefix of a label's Caption or ToolTipText line, "      Caption         =   ", is 26 characters:
// a text of 227 bytes (with its quotes 229) makes the line 255 long.
const std::string kFillsTheLine(227, 'a');

using Edit = std::function<std::string(const std::string&)>;

struct FrxRoundTrip {
    const char* name;
    const char* format;
    bool frx; // listed and applied with --frx
    Edit edit;
    Edit expected; // the relisting in `format`, from the listing; when empty, the edited listing
    Edit tilde;    // the tilde listing of the applied tree with --frx, from the source's
    std::string form;
    std::map<int, std::string> lines;
    std::string frxFile;  // the .frx file written beside it, or empty
    std::string appended; // the bytes added after the old ones
};

std::string counted(const std::string& text) {
    const auto size = static_cast<std::uint32_t>(text.size());
    std::string count;
    for (int shift = 0; shift < 32; shift += 8)
        count += static_cast<char>((size >> shift) & 0xFF);
    return count + text;
}

std::vector<FrxRoundTrip> frxRoundTrips() {
    return {
        {"LineBreakGoesToANewFrxNamedAfterTheForm",
         "csv",
         false,
         [](const std::string& l) {
             return replaced(l, ",lblNote,,0,Short,", ",lblNote,,0,\"Line one\r\nLine two\",");
         },
         {},
         [](const std::string& l) { return replaced(l, "~Short~", "~Line one Line two~"); },
         "Notes.frm",
         {{5, "      Caption         =   $\"Notes.frx\":0000\r\n"}},
         "Notes.frx",
         counted("Line one\r\nLine two")},
        {"LfLineBreaksAreStoredAsCrLf",
         "jsonl",
         true,
         [](const std::string& l) { return replaced(l, "\"tooltip\":\"Tip\"", "\"tooltip\":\"A\\nB\\rC\""); },
         [](const std::string& l) {
             return replaced(l, "\"tooltip\":\"Tip\"", "\"tooltip\":\"A\\r\\nB\\r\\nC\"");
         },
         [](const std::string& l) { return replaced(l, "~Tip~", "~A B C~"); },
         "Notes.frm",
         {{6, "      ToolTipText     =   $\"Notes.frx\":0000\r\n"}},
         "Notes.frx",
         counted("A\r\nB\r\nC")},
        {"LineBreakGoesToTheFrxTheFormRefersTo",
         "csv",
         false,
         [](const std::string& l) {
             return replaced(l, ",lblTitle,,0,Title,", ",lblTitle,,0,\"Über\r\nTitel\",");
         },
         {},
         [](const std::string& l) {
             return replaced(l, "~Title~",
                             "~\xDC"
                             "ber Titel~");
         },
         "pictures/Pictures.frm",
         {{6, "      Caption         =   $\"frmPictures.frx\":000A\r\n"}},
         "pictures/frmPictures.frx",
         counted("\xDC"
                 "ber\r\nTitel")},
        {"TextFillingItsLineStaysOnIt",
         "csv",
         false,
         [](const std::string& l) {
             return replaced(l, ",lblNote,,0,Short,", ",lblNote,,0," + kFillsTheLine + ",");
         },
         {},
         [](const std::string& l) { return replaced(l, "~Short~", "~" + kFillsTheLine + "~"); },
         "Notes.frm",
         {{5, "      Caption         =   \"" + kFillsTheLine + "\"\r\n"}},
         "",
         ""},
        {"LongerTextGoesToTheFrx",
         "jsonl",
         false,
         [](const std::string& l) {
             return replaced(l, "\"caption\":\"Short\"", "\"caption\":\"" + kFillsTheLine + "b\"");
         },
         {},
         [](const std::string& l) { return replaced(l, "~Short~", "~" + kFillsTheLine + "b~"); },
         "Notes.frm",
         {{5, "      Caption         =   $\"Notes.frx\":0000\r\n"}},
         "Notes.frx",
         counted(kFillsTheLine + "b")},
        // A quote is doubled on the line, so the text below would make it 256 long.
        {"QuotesCountDoubledOnTheLine",
         "csv",
         false,
         [](const std::string& l) {
             return replaced(l, ",Short,Tip", ",Short,\"" + kFillsTheLine.substr(1) + "\"\"\"");
         },
         {},
         [](const std::string&
                l) { // The tilde record shows a stored text's quote as it stands, a line's doubled.
             return replaced(l, "~Tip~", "~" + kFillsTheLine.substr(1) + "\"~");
         },
         "Notes.frm",
         {{6, "      ToolTipText     =   $\"Notes.frx\":0000\r\n"}},
         "Notes.frx",
         counted(kFillsTheLine.substr(1) + "\"")},
        // GBK: "亊" is 0x81 0x7E, its second byte that of "~". The tool tip's reference stays.
        {"StoredTextEditedMovesOnlyItsOffset",
         "csv",
         true,
         [](const std::string& l) {
             return replaced(l, ",frmStored,,0,\"表\r\n表表\",", ",frmStored,,0,亊表,");
         },
         {},
         [](const std::string& l) {
             return replaced(l, "~\xB1\xED \xB1\xED\xB1\xED~", "~\x81\x7E\xB1\xED~");
         },
         "asia/Stored.frm",
         {{3, "   Caption         =   $\"Stored.frx\":0012\r\n"}},
         "asia/Stored.frx",
         counted("\x81\x7E\xB1\xED")},
        {"StoredTextGivenALineBreak",
         "jsonl",
         true,
         [](const std::string& l) {
             return replaced(l, "\"tooltip\":\"表\"", "\"tooltip\":\"表\\r\\n\\\"表\\\"\"");
         },
         {},
         [](const std::string& l) { return replaced(l, "~\xB1\xED~0", "~\xB1\xED \"\xB1\xED\"~0"); },
         "asia/Stored.frm",
         {{4, "   ToolTipText     =   $\"Stored.frx\":0012\r\n"}},
         "asia/Stored.frx",
         counted("\xB1\xED\r\n\"\xB1\xED\"")},
    };
}

class ApplyFrxRoundTrip : public testing::TestWithParam<FrxRoundTrip> {};

TEST_P(ApplyFrxRoundTrip, storesTheTextInTheFrxAndKeepsEveryOtherByte) {
    const FrxRoundTrip& c = GetParam();
    Tree tree(frxFiles());
    const std::vector<std::string> frx =
        c.frx ? std::vector<std::string>{"--frx"} : std::vector<std::string>{};
    const std::string listing = tree.list(c.format, tree.src(), frx);
    const std::string tildeBefore = tree.list("tilde", tree.src(), {"--frx"});
    const std::string edited = c.edit(listing);
    std::vector<std::string> arguments{"-o", tree.out()};
    arguments.insert(arguments.end(), frx.begin(), frx.end());
    const auto run = tree.apply(edited, arguments);
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_NE(run.standardError.find("1 texts changed in 1 form files"), std::string::npos)
        << run.standardError;
    std::set<std::string> written{c.form};
    if (!c.frxFile.empty())
        written.insert(c.frxFile);
    EXPECT_EQ(filesUnder(tree.out()), written);

    const auto before = linesOf(readFile(tree.src() + "/" + c.form));
    const auto after = linesOf(readFile(tree.out() + "/" + c.form));
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t at = 0; at < before.size(); ++at) {
        const auto changed = c.lines.find(static_cast<int>(at + 1));
        EXPECT_EQ(after[at], changed == c.lines.end() ? before[at] : changed->second) << "line " << at + 1;
    }
    if (!c.frxFile.empty()) {
        const std::string old = std::filesystem::exists(tree.src() + "/" + c.frxFile)
                                    ? readFile(tree.src() + "/" + c.frxFile)
                                    : std::string();
        const std::string now = readFile(tree.out() + "/" + c.frxFile);
        ASSERT_GE(now.size(), old.size());
        EXPECT_EQ(now.substr(0, old.size()), old);
        EXPECT_EQ(now.substr(old.size()), c.appended);
    }

    const std::string applied = tree.applied();
    auto relisted = linesOf(tree.list(c.format, applied, {"--frx"}));
    auto expected =
        linesOf(c.expected ? c.expected(tree.list(c.format, tree.src(), {"--frx"}))
                           : (c.frx ? edited : c.edit(tree.list(c.format, tree.src(), {"--frx"}))));
    std::sort(relisted.begin(), relisted.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(relisted, expected);
    auto tildeAfter = linesOf(tree.list("tilde", applied, {"--frx"}));
    auto tildeExpected = linesOf(c.tilde(tildeBefore));
    std::sort(tildeAfter.begin(), tildeAfter.end());
    std::sort(tildeExpected.begin(), tildeExpected.end());
    EXPECT_EQ(tildeAfter, tildeExpected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ApplyFrxRoundTrip, testing::ValuesIn(frxRoundTrips()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ApplyCommand, textsForOneNewFrxFileFollowOneAnother) {
    Tree tree(frxFiles());
    const auto run = tree.apply(
        replaced(tree.list("csv", tree.src()), ",lblNote,,0,Short,Tip", ",lblNote,,0,\"A\r\nB\",\"C\nD\""));
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_NE(run.standardError.find("2 texts changed in 1 form files"), std::string::npos)
        << run.standardError;
    EXPECT_EQ(readFile(tree.out() + "/Notes.frx"), counted("A\r\nB") + counted("C\r\nD"));
    const std::string form = readFile(tree.out() + "/Notes.frm");
    EXPECT_NE(form.find("      Caption         =   $\"Notes.frx\":0000\r\n"
                        "      ToolTipText     =   $\"Notes.frx\":0008\r\n"),
              std::string::npos)
        << form;
}

TEST(ApplyCommand, aFrxCopyKeepsTheModeOfItsFileAndANewOneTakesTheForms) {
    Tree tree(frxFiles());
    namespace fs = std::filesystem;
    fs::permissions(tree.src() + "/pictures/frmPictures.frx", fs::perms::owner_read | fs::perms::group_read);
    fs::permissions(tree.src() + "/Notes.frm", fs::perms::owner_read | fs::perms::owner_write);
    const std::string edited =
        replaced(replaced(tree.list("csv", tree.src()), ",lblTitle,,0,Title,", ",lblTitle,,0,\"A\r\nB\","),
                 ",lblNote,,0,Short,", ",lblNote,,0,\"C\r\nD\",");
    const auto run = tree.apply(edited);
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    const auto modeOf = [&](const std::string& file) {
        return fs::status(tree.out() + "/" + file).permissions();
    };
    EXPECT_EQ(modeOf("pictures/frmPictures.frx"), fs::perms::owner_read | fs::perms::group_read);
    EXPECT_EQ(modeOf("Notes.frx"), fs::perms::owner_read | fs::perms::owner_write);
}

// Also when a spreadsheet program has saved the stored texts' line breaks as LF (and the CSV's
// row ends with them).
TEST(ApplyCommand, anUnchangedListingOfStoredTextsWritesNothing) {
    const auto asLf = [](std::string text, const std::string& crLf, const std::string& lf) {
        for (auto at = text.find(crLf); at != std::string::npos; at = text.find(crLf, at))
            text.replace(at, crLf.size(), lf);
        return text;
    };
    for (const std::string format : {"csv", "jsonl"}) {
        for (const bool frx : {false, true}) {
            for (const bool lf : {false, true}) {
                Tree tree(frxFiles());
                const std::vector<std::string> option =
                    frx ? std::vector<std::string>{"--frx"} : std::vector<std::string>{};
                std::vector<std::string> arguments{"-o", tree.out()};
                arguments.insert(arguments.end(), option.begin(), option.end());
                std::string listing = tree.list(format, tree.src(), option);
                if (lf)
                    listing = format == "csv" ? asLf(listing, "\r\n", "\n") : asLf(listing, "\\r\\n", "\\n");
                const auto run = tree.apply(listing, arguments);
                EXPECT_EQ(run.exitStatus, 0) << run.standardError;
                EXPECT_NE(run.standardError.find("Nothing to change"), std::string::npos)
                    << format << frx << lf << run.standardError;
                EXPECT_FALSE(std::filesystem::exists(tree.out())) << format << frx << lf;
            }
        }
    }
}

class ApplyFrxRowError : public testing::TestWithParam<RowError> {};

TEST_P(ApplyFrxRowError, namesTheRowAndWritesNothing) {
    const RowError& c = GetParam();
    Tree tree(frxFiles());
    const std::string listing = tree.list("csv", tree.src(), {"--frx", "--kinds", "frm,ctl"});
    // A good edit for a .frx file beside the bad row, so that a partial write would show.
    const std::string edited =
        c.edit(replaced(listing, ",lblTitle,,0,Title,", ",lblTitle,,0,\"A\r\nB\","), tree);
    const auto run = tree.apply(edited, {"-o", tree.out(), "--frx"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.standardError.find(c.message), std::string::npos) << run.standardError;
    EXPECT_NE(run.standardError.find("nothing was written"), std::string::npos) << run.standardError;
    EXPECT_FALSE(std::filesystem::exists(tree.out()));
    for (const auto& [frx, bytes] :
         {std::pair{"pictures/frmPictures.frx", kPicturesFrx}, std::pair{"asia/Stored.frx", kStoredFrx}})
        if (std::filesystem::exists(tree.src() + "/" + frx)) {
            EXPECT_EQ(readFile(tree.src() + "/" + frx), bytes) << frx;
        }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ApplyFrxRowError,
    testing::Values(
        RowError{"StoredTextThePageCannotHold",
                 [](const std::string& l, const Tree&) {
                     return replaced(l, ",frmStored,,0,\"表\r\n表表\",", ",frmStored,,0,\"سلام\",");
                 },
                 "CP936 cannot hold the character \"س\" (U+0633) (asia/Stored.frm, line 3, frmStored) ("},
        RowError{
            "HeadingWithALineBreak",
            [](const std::string& l, const Tree&) { return replaced(l, ",1,Name,", ",1,\"Na\r\nme\","); },
            "the caption for Notes.frm, line 10, lvwNotes holds a line break, which no property line "
            "can hold, and only a caption or tool tip is read from a .frx file ("},
        RowError{"HeadingTooLongForItsLine",
                 [](const std::string& l, const Tree&) {
                     return replaced(l, ",1,Name,", ",1," + kFillsTheLine + "b,");
                 },
                 "would make its line longer than 255 characters, and only a caption or tool tip"},
        RowError{"LineBreakInAUserControl",
                 [](const std::string& l, const Tree&) {
                     return replaced(l, ",lblBox,,0,Box,", ",lblBox,,0,\"B\nox\",");
                 },
                 "only a .frm form keeps its texts in a .frx file ("},
        RowError{"FrxNameThatIsAFolder",
                 [](const std::string& l, const Tree& tree) {
                     std::filesystem::create_directory(tree.src() + "/Notes.frx");
                     return replaced(l, ",lblNote,,0,Short,", ",lblNote,,0,\"S\nhort\",");
                 },
                 "cannot be stored in Notes.frx (it is a folder) ("},
        // Pictures.frm refers to its pictures in the file that has gone.
        RowError{
            "FrxTheFormRefersToIsMissing",
            [](const std::string& l, const Tree& tree) {
                std::filesystem::remove(tree.src() + "/pictures/frmPictures.frx");
                return l;
            },
            "cannot be stored in frmPictures.frx (the form refers to it, and no such file can be read) ("},
        RowError{"TextLongerThanAFrxHolds",
                 [](const std::string& l, const Tree&) {
                     return replaced(l, ",lblNote,,0,Short,", ",lblNote,,0," + std::string(70000, 'x') + ",");
                 },
                 "(its 70000 bytes are more than the 65535 of the longest text a .frx file holds) ("}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
