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
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using zelnor::test::readFile;
using zelnor::test::runProgram;
using zelnor::test::TemporaryFolder;

namespace {

// The path is given by the build as a macro. Tests that use runProgram start the program as a
// process of its own and judge it by its exit status, its standard error and the files it leaves.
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

// One temporary folder per test, with the forms under src, the results under out, and the listings
// and edited files beside both, so that they are not inside the tree that gets listed.
struct Tree {
    TemporaryFolder folder;
    Tree() {
        folder.write("src/Main.frm", kMainForm);
        folder.write("src/unix/Lf.frm", kLfForm);
        folder.write("src/asia/Gbk.frm", kGbkForm);
        folder.write("src/asia/Arabic.frm", kArabicForm);
        folder.write("src/asia/Big5.frm", kBig5Form);
    }
    // The files below src.
    explicit Tree(const std::map<std::string, std::string>& files) {
        for (const auto& [name, bytes] : files)
            folder.write("src/" + name, bytes);
    }
    std::string src() const { return folder / "src"; }
    std::string out() const { return folder / "out"; }
    // Writes the listing to a file named after its format and returns the file's bytes. A second
    // listing in the same format overwrites the first, so callers work with the returned text. The
    // exit status is checked with EXPECT because an ASSERT cannot be used in a function that
    // returns a value; after a failed run the test goes on with whatever the file holds.
    std::string list(const std::string& format, const std::string& tree,
                     std::vector<std::string> extra = {}) const {
        const std::string file = folder / ("listing." + format);
        std::vector<std::string> arguments{"text", tree, "--format", format, "-o", file, "--quiet"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const auto run = runProgram(kCli, arguments);
        EXPECT_EQ(run.exitStatus, 0) << run.standardError;
        return readFile(file);
    }
    // Without options of its own a call gets "-o" and the output folder. As soon as a caller
    // passes any option this default is gone, and the caller must name the output itself, which is
    // how "--check" and "--in-place" run without one. The exit status is left to the caller, since
    // many tests want a failure.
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
        // The copy is made afresh at each call, so no file of an earlier one survives in it. The
        // output folder must exist by then, or the second copy throws.
        const std::string tree = folder / "applied";
        std::filesystem::remove_all(tree);
        std::filesystem::copy(src(), tree, std::filesystem::copy_options::recursive);
        // Overwriting has to be asked for: the output holds changed forms under the names they
        // have in the source, and a plain copy would fail on the first file that is already there.
        std::filesystem::copy(out(), tree,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        return tree;
    }
};

// Changes the first occurrence only and fails the test when there is none, so that an edit whose
// pattern no longer matches the listing cannot pass as a run without changes. The text is then
// returned as it came. Two edits are made by nesting two calls.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// Each line keeps its own line end, so a CRLF turned into LF shows up as a difference: "a\r\nb"
// gives "a\r\n" and "b". A last line without a line end is kept, and empty input gives no lines.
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
    // A folder that was never made counts as one without files; the directory iterator would throw
    // on it.
    if (!std::filesystem::exists(folder))
        return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.insert(std::filesystem::relative(entry.path(), folder).string());
    return files;
}

// One edit to a listing and the exact bytes it must leave in the form. The edit works on the
// listing's UTF-8 text, while the expected lines hold the bytes of the form's own code page. Lines
// that the map does not name must come out as they went in.
struct RoundTrip {
    const char* name;
    const char* format;
    std::function<std::string(const std::string&)> edit; // the listing, edited
    // The form changed, and its lines (from 1) with their new bytes.
    std::string form;
    std::map<int, std::string> lines;
    const char* summary;
};

// Each case puts characters into a text that mean something in the listing, in the property line
// or in the code page, such as quotes, commas, a tilde, or a second byte equal to that of a tilde
// or backslash. None of them may end the text early or be escaped by mistake.
std::vector<RoundTrip> roundTrips() {
    return {
        {"CaptionWithQuotesCommasAndTilde",
         "csv",
         [](const std::string& l) {
             // The new text is: Say "yes", or ~. Its comma makes the CSV field need quotes, and
             // its own quotes are doubled there. The property line doubles them as well, so the
             // expected bytes look alike for two separate reasons.
             return replaced(l, ",cmdOK,,0,OK,", ",cmdOK,,0,\"Say \"\"yes\"\", or ~\",");
         },
         "Main.frm",
         {{6, "      Caption         =   \"Say \"\"yes\"\", or ~\"\r\n"}},
         "1 texts changed in 1 form files"},
        {"ToolTipAndListHeading",
         "csv",
         [](const std::string& l) {
             // The old tool tip is replaced together with its CSV quotes, since the new one needs
             // none. In the form "ü" becomes the single byte 0xFC; the expected literal is split
             // after it because the "c" that follows is a hex digit and would join the escape.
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

// Lists the source, edits the listing, applies it into the output folder and then checks from two
// sides: the bytes of the changed form, line by line, and a new listing of the source with the
// output laid over it. The first shows that nothing else was touched, the second that the new text
// is read back as it was given.
TEST_P(ApplyRoundTrip, changesExactlyTheEditedTextsAndNoOtherByte) {
    const RoundTrip& c = GetParam();
    Tree tree;
    const std::string listing = tree.list(c.format, tree.src());
    const std::string edited = c.edit(listing);
    const auto run = tree.apply(edited, {"-o", tree.out()});
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_NE(run.standardError.find(c.summary), std::string::npos) << run.standardError;
    // Forms without an edited text must not be copied to the output, so the folder holds the one
    // form and nothing else.
    EXPECT_EQ(filesUnder(tree.out()), std::set<std::string>{c.form});

    const auto before = linesOf(readFile(tree.src() + "/" + c.form));
    const auto after = linesOf(readFile(tree.out() + "/" + c.form));
    // The loop uses one index for both lists, so a differing number of lines has to end the test
    // here.
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t at = 0; at < before.size(); ++at) {
        // The map counts lines from 1 and the loop from 0.
        const auto changed = c.lines.find(static_cast<int>(at + 1));
        EXPECT_EQ(after[at], changed == c.lines.end() ? before[at] : changed->second) << "line " << at + 1;
    }
    // Listing the applied tree gives the edited listing's records (the folder walk's order may differ
    // in the copy).
    auto relisted = linesOf(tree.list(c.format, tree.applied()));
    // Both listings are compared as sorted lines. The CSV's heading line is sorted along with the
    // rest, which does no harm as it is the same on both sides.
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
        // Not even an empty output folder may be made when there is nothing to change.
        EXPECT_FALSE(std::filesystem::exists(tree.out())) << format;
    }
}

TEST(ApplyCommand, aSpreadsheetsCsvWithByteOrderMarkAndQuotedFieldsIsRead) {
    Tree tree;
    // The listing is written out once more because the script needs the path of a file, and list()
    // returns only its text.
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
    // A failing script ends the test here; otherwise apply would be blamed for an edited file that
    // does not exist or is incomplete.
    ASSERT_EQ(python.exitStatus, 0) << python.standardError;
    const auto run = runProgram(kCli, {"apply", tree.src(), edited, "-o", tree.out(), "--quiet"});
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    // The script's text is: Ja, "gut". In the form the comma stands as it is and the quotes are
    // doubled. The byte order mark must not become part of the first column's name, nor the quotes
    // around each field part of a value.
    EXPECT_NE(readFile(tree.out() + "/Main.frm").find("Caption         =   \"Ja, \"\"gut\"\"\"\r\n"),
              std::string::npos);
}

TEST(ApplyCommand, checkReportsWhatWouldChangeAndWritesNothing) {
    Tree tree;
    // The two edits lie in different forms, Main.frm and unix/Lf.frm, so the summary has to count
    // texts and forms apart. The capital in "Unix" matters: the folder name in the row's path is
    // in lower case and is not matched.
    const std::string edited =
        replaced(replaced(tree.list("csv", tree.src()), ",1,Name,", ",1,Nom,"), "Unix", "Linux");
    // Passing an option keeps apply() from adding the output folder, so the check runs without
    // being told where it would write.
    const auto run = tree.apply(edited, {"--check"});
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_NE(run.standardError.find("2 texts in 2 form files"), std::string::npos) << run.standardError;
    EXPECT_FALSE(std::filesystem::exists(tree.out()));
}

// An edit that spoils one row, and a part of the message it must cause. The edit also receives the
// tree, so that a case can change the source after it was listed. Many messages end in an open
// bracket because the place of the row in the edited file follows there, and its path differs from
// run to run.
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
    // Status 1 stands for a run that failed on its data; wrong use of the options gives 2, as the
    // test of a refused output folder shows.
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.standardError.find(c.message), std::string::npos) << run.standardError;
    EXPECT_NE(run.standardError.find("nothing was written"), std::string::npos) << run.standardError;
    EXPECT_FALSE(std::filesystem::exists(tree.out()));
    // The source is looked at too: a failed run must leave it alone as well as the output.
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

// The bracket at the end of a message holds the edited file and the line of the row in it. No text
// in this tree contains a line break, so counting line ends gives the number of rows, heading
// included, and the added row is the next line.
TEST(ApplyCommand, theRowsLineInTheListingIsNamed) {
    Tree tree;
    const std::string listing = tree.list("csv", tree.src());
    const auto run = tree.apply(listing + "Other.frm,5,1,Main,cmdOK,,0,OK,\r\n");
    // This must be the name under which apply() writes the edited text.
    const std::string file = tree.folder / "edited.txt";
    const auto rows = std::count(listing.begin(), listing.end(), '\n');
    EXPECT_NE(run.standardError.find("(" + file + ", line " + std::to_string(rows + 1) + ")"),
              std::string::npos)
        << run.standardError;
}

TEST(ApplyCommand, anOutputFolderInsideTheListedFolderIsError75) {
    Tree tree;
    const std::string edited = replaced(tree.list("csv", tree.src()), ",1,Name,", ",1,Nom,");
    // The source folder itself, a folder in it that does not exist yet, and an existing one given
    // with a slash at its end. The edit is a real one, so without the refusal a changed form would
    // be written among the sources.
    for (const std::string& output : {tree.src(), tree.src() + "/translated", tree.src() + "/asia/"}) {
        const auto run = tree.apply(edited, {"-o", output});
        EXPECT_EQ(run.exitStatus, 1) << output;
        EXPECT_NE(run.standardError.find("Error 75: "), std::string::npos) << run.standardError;
        EXPECT_EQ(readFile(tree.src() + "/Main.frm"), kMainForm);
        // The refusal has to come before the output folder is made.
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

// The form is called Pictures.frm but refers to frmPictures.frx. A new text must therefore go into
// the file that the form already names, not into one named after the form.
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
// Each stored text is a length of four bytes, lowest byte first, followed by that many bytes. The
// first text has 8 bytes and takes 12 with its length, so the second starts at 000C; that one
// takes 6, and the file ends at 18, or 0012 in hex, where an added text will start. The literals
// need their lengths given because they contain zero bytes.
const std::string kStoredFrx = std::string("\x08\x00\x00\x00\xB1\xED\r\n\xB1\xED\xB1\xED", 12) +
                               std::string("\x02\x00\x00\x00\xB1\xED", 6);

// A user control has the same layout as a form, but its texts cannot be moved to a .frx file; the
// row errors below rely on that.
const std::string kUserControl = "VERSION 5.00\r\n"
                                 "Begin VB.UserControl Box \r\n"
                                 "   Begin VB.Label lblBox \r\n"
                                 "      Caption         =   \"Box\"\r\n"
                                 "   End\r\n"
                                 "End\r\n";

// No Notes.frx is among these files, so a text of Notes.frm that does not fit on its line has to
// create one. The other two forms already have theirs, with 10 and 18 bytes, to which texts are
// added.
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

// An edit that may move a text from its property line to a .frx file, with the expected state of
// both files. Two listings check the result: one in the case's own format and one in the tilde
// format, which is always taken with the stored texts.
struct FrxRoundTrip {
    const char* name;
    const char* format;
    bool frx; // listed and applied with --frx
    Edit edit;
    // Needed only where the text comes back differently from how it was given, as with line breaks
    // that are stored in another form.
    Edit expected; // the relisting in `format`, from the listing; when empty, the edited listing
    Edit tilde;    // the tilde listing of the applied tree with --frx, from the source's
    std::string form;
    std::map<int, std::string> lines;
    // Empty means that the text stays in the form and that no .frx file may be written.
    std::string frxFile;  // the .frx file written beside it, or empty
    std::string appended; // the bytes added after the old ones
};

// Builds a stored text as the .frx file holds it: the number of bytes, lowest byte first, and then
// the bytes. "A\r\nB" has 4 bytes and becomes 04 00 00 00 41 0D 0A 42, eight in all, so a text
// after it starts at 0008.
std::string counted(const std::string& text) {
    const auto size = static_cast<std::uint32_t>(text.size());
    std::string count;
    for (int shift = 0; shift < 32; shift += 8)
        count += static_cast<char>((size >> shift) & 0xFF);
    return count + text;
}

// The offset in each expected line is the size of the .frx file before the run, in hex: 0000 for a
// new file, 000A after the 10 bytes of frmPictures.frx, 0012 after the 18 of Stored.frx. Texts are
// added at the end, so offsets that the form already uses keep their meaning.
std::vector<FrxRoundTrip> frxRoundTrips() {
    return {
        {"LineBreakGoesToANewFrxNamedAfterTheForm",
         "csv",
         false,
         [](const std::string& l) {
             // A property line cannot hold a line break, so the text goes to a .frx file although
             // it is short. The form refers to none yet, and the new file takes the form's name.
             // The tilde listing shows the break as one space.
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
             // The edit holds a lone LF and a lone CR, and both are stored as CR LF. The new
             // listing therefore differs from the edited one, which is why this case has an
             // expected listing of its own.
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
             // The tilde listing holds the bytes of the form's code page, here 0xDC for "Ü". The
             // literal is split because "b" and "e" are hex digits and would join the escape.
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
             // The longest text that stays in the form: 26 characters before it, 227 of text and 2
             // quotes make 255. The next case adds one character and has to move to the .frx file.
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
             // 226 letters and one quote are only 227 characters, but on the line the quote counts
             // twice: 26 + 2 + 226 + 2 = 256. The check must measure the line as it would be
             // written, not the text. The pattern begins at the caption so that the tool tip
             // behind it is the field replaced.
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
             // The new text would fit on the line, yet a text that was stored stays stored. It is
             // added at 0012 and only the caption's offset changes; its old bytes stay at 0000, so
             // the tool tip's 000C remains valid.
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
             // In the .frx file the quotes stand single, as the length of 8 shows: two characters
             // of two bytes, CR LF and two quotes. Only a property line doubles them.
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

// Applies one edit and checks the form's lines, the bytes of the .frx file and two new listings.
// The source must be listed before the edit is made, since the expected texts are derived from
// what the program listed then.
TEST_P(ApplyFrxRoundTrip, storesTheTextInTheFrxAndKeepsEveryOtherByte) {
    const FrxRoundTrip& c = GetParam();
    Tree tree(frxFiles());
    // The same option goes to the listing and to the run that applies it, so that both work on the
    // same set of texts.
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
    // Form and .frx file belong together: when a text is stored, both have to be in the output,
    // for the new reference would otherwise point to a text that the old file lacks.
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
        // Where the source has no such file the old content counts as empty, and the whole new
        // file must then be the added text.
        const std::string old = std::filesystem::exists(tree.src() + "/" + c.frxFile)
                                    ? readFile(tree.src() + "/" + c.frxFile)
                                    : std::string();
        const std::string now = readFile(tree.out() + "/" + c.frxFile);
        // Without this the substr calls below could start past the end of a file that came out too
        // short, and throw.
        ASSERT_GE(now.size(), old.size());
        // The old bytes must be the start of the new file, pictures included, because other
        // references lead into them.
        EXPECT_EQ(now.substr(0, old.size()), old);
        EXPECT_EQ(now.substr(old.size()), c.appended);
    }

    const std::string applied = tree.applied();
    auto relisted = linesOf(tree.list(c.format, applied, {"--frx"}));
    // The listing to expect comes from one of three sources: the case's own function if it has
    // one, the edited listing if it was already made with stored texts, or else the same edit made
    // to a new source listing with stored texts, since the one edited before was made without that
    // option.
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
    // A second format reads the stored text in the code page's bytes, so a mistake that cancels
    // out in the first listing can still show here.
    EXPECT_EQ(tildeAfter, tildeExpected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ApplyFrxRoundTrip, testing::ValuesIn(frxRoundTrips()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ApplyCommand, textsForOneNewFrxFileFollowOneAnother) {
    Tree tree(frxFiles());
    // Both fields of one row are replaced at once. The caption is given with CR LF and the tool
    // tip with LF alone, and both are stored with CR LF.
    const auto run = tree.apply(
        replaced(tree.list("csv", tree.src()), ",lblNote,,0,Short,Tip", ",lblNote,,0,\"A\r\nB\",\"C\nD\""));
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_NE(run.standardError.find("2 texts changed in 1 form files"), std::string::npos)
        << run.standardError;
    // The texts follow each other without a gap: the first takes 4 bytes of length and 4 of text,
    // hence 0008 in the second reference. Each offset has to count the texts added before it in
    // the same run, not just the size of the file in the source.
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
    // Two different modes are set, so that a file which took its mode from the wrong source, or
    // from the process's default, would be noticed. The first lacks write permission, and the copy
    // must be extended all the same.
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
    // Notes.frx has no file in the source whose mode it could keep, so it takes that of Notes.frm.
    EXPECT_EQ(modeOf("Notes.frx"), fs::perms::owner_read | fs::perms::owner_write);
}

// Also when a spreadsheet program has saved the stored texts' line breaks as LF (and the CSV's
// row ends with them).
TEST(ApplyCommand, anUnchangedListingOfStoredTextsWritesNothing) {
    // The search goes on from the place just replaced. It ends because the replacement does not
    // contain the pattern.
    const auto asLf = [](std::string text, const std::string& crLf, const std::string& lf) {
        for (auto at = text.find(crLf); at != std::string::npos; at = text.find(crLf, at))
            text.replace(at, crLf.size(), lf);
        return text;
    };
    for (const std::string format : {"csv", "jsonl"}) {
        for (const bool frx : {false, true}) {
            for (const bool lf : {false, true}) {
                // Each of the eight combinations gets a tree of its own, so an output folder
                // written by mistake in one cannot be taken for that of the next.
                Tree tree(frxFiles());
                const std::vector<std::string> option =
                    frx ? std::vector<std::string>{"--frx"} : std::vector<std::string>{};
                std::vector<std::string> arguments{"-o", tree.out()};
                arguments.insert(arguments.end(), option.begin(), option.end());
                std::string listing = tree.list(format, tree.src(), option);
                // In CSV the breaks are real characters, and the row ends are changed along with
                // them. In JSON Lines a break inside a text is written as an escape, so it is the
                // backslash sequence that is shortened. A text that differs from the stored one
                // only in this way must count as unchanged.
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
    // The listing asks for user controls beside the forms, since one case edits the caption of
    // Box.ctl.
    const std::string listing = tree.list("csv", tree.src(), {"--frx", "--kinds", "frm,ctl"});
    // A good edit for a .frx file beside the bad row, so that a partial write would show.
    const std::string edited =
        c.edit(replaced(listing, ",lblTitle,,0,Title,", ",lblTitle,,0,\"A\r\nB\","), tree);
    const auto run = tree.apply(edited, {"-o", tree.out(), "--frx"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.standardError.find(c.message), std::string::npos) << run.standardError;
    EXPECT_NE(run.standardError.find("nothing was written"), std::string::npos) << run.standardError;
    EXPECT_FALSE(std::filesystem::exists(tree.out()));
    // One case removes frmPictures.frx itself, so a file is compared only if it is still there.
    for (const auto& [frx, bytes] :
         {std::pair{"pictures/frmPictures.frx", kPicturesFrx}, std::pair{"asia/Stored.frx", kStoredFrx}})
        if (std::filesystem::exists(tree.src() + "/" + frx)) {
            EXPECT_EQ(readFile(tree.src() + "/" + frx), bytes) << frx;
        }
}

// The cases cover the ways in which a text cannot be stored: characters outside the code page, a
// property that is not read from a .frx file, a kind of file that has none, a .frx file that
// cannot be used, and a text that is too long. For a heading the message names the line of the
// property, 10 in Notes.frm, and not that of the ListView's Begin, 8.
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
                     // 228 letters with their quotes after the 26 characters of "ColHeading(1)"
                     // and its padding make 256. A caption of this length would move to the .frx
                     // file, but a heading cannot.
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
                     // Made after the listing, so that only the run that applies the edit meets
                     // it. The line break in the text forces the use of a .frx file, and the name
                     // it would get is taken.
                     std::filesystem::create_directory(tree.src() + "/Notes.frx");
                     return replaced(l, ",lblNote,,0,Short,", ",lblNote,,0,\"S\nhort\",");
                 },
                 "cannot be stored in Notes.frx (it is a folder) ("},
        // Pictures.frm refers to its pictures in the file that has gone.
        RowError{
            "FrxTheFormRefersToIsMissing",
            [](const std::string& l, const Tree& tree) {
                std::filesystem::remove(tree.src() + "/pictures/frmPictures.frx");
                // The good edit is itself the bad row here: its line break has to go to the file
                // just removed. A new file in its place would make the picture's offset 0000 lead
                // to the wrong bytes, so the run must refuse.
                return l;
            },
            "cannot be stored in frmPictures.frx (the form refers to it, and no such file can be read) ("},
        RowError{"TextLongerThanAFrxHolds",
                 [](const std::string& l, const Tree&) {
                     // Far more than the length limit, and without a line break, so it is the size
                     // alone that is refused.
                     return replaced(l, ",lblNote,,0,Short,", ",lblNote,,0," + std::string(70000, 'x') + ",");
                 },
                 "(its 70000 bytes are more than the 65535 of the longest text a .frx file holds) ("}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// The private folders that saves make beside their targets, left anywhere below `folder`.
std::vector<std::string> temporariesUnder(const std::string& folder) {
    // Full paths are returned, because one test looks them up in the error message.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.path().filename().string().starts_with(".zelnor-"))
            left.push_back(entry.path().string());
    return left;
}

// Maps each path below the folder to its content, so comparing two of these maps shows files that
// were added, removed or changed in one step.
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
        // The check needs a real edit, or it would pass simply because there was nothing to do.
        // The other round applies the listing unchanged.
        if (check)
            listing = replaced(listing, ",1,Name,", ",1,Nom,");
        const auto before = bytesUnder(tree.src());
        // Comparing bytes alone would miss a file rewritten with the same content; its time of
        // change gives that away.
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
        // The search covers the whole temporary folder, so that a leftover outside src is found as
        // well.
        EXPECT_TRUE(temporariesUnder(tree.folder.path()).empty());
    }
}

TEST(ApplyInPlace, anEditReplacesTheFormsKeepingTheirModeAndLeavingNoTemporary) {
    Tree tree;
    const std::string edited = replaced(replaced(tree.list("jsonl", tree.src()), "\"caption\":\"Unix\"",
                                                 "\"caption\":\"Été ~ \\\"x\\\", y\""),
                                        "\"caption\":\"Name\"", "\"caption\":\"Nom\"");
    // Each form gets another mode, and neither is a common default. Replacing a file by renaming a
    // new one over it would lose the old mode unless it is carried over.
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
    // In place means just that: the output folder must not appear at all.
    EXPECT_FALSE(std::filesystem::exists(tree.out()));

    auto expected = before;
    // The expected tree starts from the state before the run and differs in these two forms only,
    // so any other changed or extra file fails the comparison. The form has LF line ends, and they
    // are kept.
    expected["unix/Lf.frm"] = replaced(kLfForm, "\"Unix\"", "\"\xC9t\xE9 ~ \"\"x\"\", y\"");
    expected["Main.frm"] = replaced(kMainForm, "\"Name\"", "\"Nom\"");
    EXPECT_EQ(bytesUnder(tree.src()), expected);
    auto relisted = linesOf(tree.list("jsonl", tree.src()));
    auto wanted = linesOf(edited);
    std::sort(relisted.begin(), relisted.end());
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(relisted, wanted);
}

// Every pending file keeps its folders open until the renames, so a code base of a few hundred
// changed forms passes a soft limit of 1,024 open files; the run raises it to the hard limit.
TEST(ApplyInPlace, moreFormsThanTheSoftOpenFileLimitAreReplaced) {
    struct rlimit limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    constexpr int kForms = 150;
    // The test needs a hard limit with room for 600 open files, four per form. The program can
    // raise its soft limit no further than that, so with less the test is skipped instead of
    // failing.
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 4 * kForms)
        GTEST_SKIP() << "the hard limit of open files is too low";
    std::map<std::string, std::string> files;
    for (int form = 0; form < kForms; ++form)
        files["many/Form" + std::to_string(form) + ".frm"] = kLfForm;
    Tree tree(files);
    std::string edited = tree.list("csv", tree.src());
    // replaced() changes only the first match, and here each of the 150 rows needs the edit. The
    // search ends because ",Linux," does not contain ",Unix,".
    for (auto at = edited.find(",Unix,"); at != std::string::npos; at = edited.find(",Unix,", at))
        edited.replace(at, 6, ",Linux,");

    // The child process inherits the limits set here. A soft limit of 64 is well below the 150
    // forms, while the hard limit stays as it was, so the child is free to raise its own.
    const struct rlimit lowered { 64, limit.rlim_max };
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    const auto run = tree.apply(edited, {"--in-place"});
    // Restored before the result is checked: a failed ASSERT returns at once, and the tests after
    // it in this process would be left with 64 open files.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);

    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_NE(run.standardError.find("150 texts changed in 150 form files"), std::string::npos)
        << run.standardError;
    for (const auto& [name, bytes] : bytesUnder(tree.src()))
        EXPECT_EQ(bytes, replaced(kLfForm, "\"Unix\"", "\"Linux\"")) << name;
    EXPECT_TRUE(temporariesUnder(tree.folder.path()).empty());
}

TEST(ApplyInPlace, aFormReachedThroughALinkIsReplacedWhereTheLinkLeads) {
    Tree tree;
    const std::string shared = tree.folder.write("shared/Shared.frm", kLfForm);
    // The target is relative to the folder of the link, src, and so leads out of the listed tree
    // to the folder beside it.
    std::filesystem::create_symlink("../shared/Shared.frm", tree.src() + "/Linked.frm");
    // With the ordinary LF form gone, the row of the link is the only one with this caption, and
    // the edit cannot hit another.
    std::filesystem::remove(tree.src() + "/unix/Lf.frm");
    const std::string edited = replaced(tree.list("csv", tree.src()), ",Unix,", ",Linked,");
    const auto run = tree.apply(edited, {"--in-place"});
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    // A rename onto the link's own path would put a plain file in its place and leave the shared
    // form unchanged. The link must survive with its target as written, and the new text must be
    // in the file it leads to.
    EXPECT_TRUE(std::filesystem::is_symlink(tree.src() + "/Linked.frm"));
    EXPECT_EQ(std::filesystem::read_symlink(tree.src() + "/Linked.frm"), "../shared/Shared.frm");
    EXPECT_EQ(readFile(shared), replaced(kLfForm, "\"Unix\"", "\"Linked\""));
    EXPECT_TRUE(temporariesUnder(tree.folder.path()).empty());
}

TEST(ApplyInPlace, aFormListedUnderTwoNamesIsReplacedByNeither) {
    Tree tree;
    // Both names lead to one file, so the listing has the heading twice. Replacing it under each
    // name would make the second write start from a form that the first has already changed.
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
    // The first set combines two targets that exclude each other. The second has no "--in-place",
    // and "--verbose" with an output folder is refused just the same.
    for (const auto& arguments : {std::vector<std::string>{"--in-place", "-o", tree.out()},
                                  std::vector<std::string>{"--verbose", "-o", tree.out()}}) {
        const auto run = tree.apply(edited, arguments);
        // Status 2 tells wrong use apart from a run that failed on its data, which gives 1.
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
    // The status is recorded first and the action runs inside this call, so the run cannot go on
    // until the tree has been changed. The action is then dropped: it happens once, even if the
    // same status is shown again.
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

// A change made to the tree at a chosen moment of the run, and the state it must leave. The status
// is given as a function because some statuses contain the path of the source folder, which is
// known only when the test runs.
struct Interference {
    const char* name;
    // The status at which the tree is changed, as `at` names it from the source folder, and the change.
    std::function<std::string(const std::string& src)> at;
    std::function<void(const std::string& src)> act;
    // False for a case that depends on permissions, which do not hold root back.
    bool failsForRootToo;
    std::vector<std::string> inMessage;
    bool mainReplaced;
    // Without a value where the form's path is a folder after the run and there are no bytes to
    // read.
    std::optional<std::string> lfAfter; // the bytes of unix/Lf.frm after the run, when a file
};

class ApplyInPlaceInterference : public testing::TestWithParam<Interference> {};

TEST_P(ApplyInPlaceInterference, namesWhatWasReplacedAndLeavesNoTemporary) {
    const Interference& c = GetParam();
    // The test starts its own program again with a filter for just this case. That process is not
    // root, so it skips this branch and goes on to the real check; the time limit kills it if it
    // hangs.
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
        // A filter that matches no test also ends with status 0, so the output has to show that
        // one test really passed.
        EXPECT_NE(run->standardOutput.find("[  PASSED  ] 1 test"), std::string::npos) << run->standardOutput;
        return;
    }
    Tree tree;
    const std::string edited =
        replaced(replaced(tree.list("csv", tree.src()), ",1,Name,", ",1,Nom,"), ",Unix,", ",Linux,");
    const std::string src = tree.src();
    // Called as a function in this process, not through the command line, because the feedback
    // object must be able to act in the middle of the run.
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
    // Main.frm comes first, so whether it has been replaced shows how far the run got before the
    // change stopped it. Forms already replaced are not put back.
    EXPECT_EQ(readFile(src + "/Main.frm"),
              c.mainReplaced ? replaced(kMainForm, "\"Name\"", "\"Nom\"") : kMainForm);
    if (c.lfAfter) {
        EXPECT_EQ(readFile(src + "/unix/Lf.frm"), *c.lfAfter);
    }
    // A private folder that could not be removed (its folder is read-only now) is named.
    for (const auto& left : temporariesUnder(tree.folder.path()))
        EXPECT_NE(messages.find("; left behind: " + left), std::string::npos) << left << " in " << messages;
    // Gives the folder back its write permission, which one case has taken away; without it the
    // files in there could not be removed with the temporary folder.
    std::filesystem::permissions(src + "/unix", std::filesystem::perms(0755));
}

// The forms are replaced in the listing's order: Main.frm first, then unix/Lf.frm.
INSTANTIATE_TEST_SUITE_P(
    Cases, ApplyInPlaceInterference,
    testing::Values(
        Interference{"FormEditedAfterTheListing",
                     [](const std::string&) { return std::string("Replacing 2 files"); },
                     [](const std::string& src) {
                         // Happens before the first rename, so both forms must stay, and the line
                         // added meanwhile must not be lost.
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
                // By now Main.frm has been replaced, so the message has to list what was done and
                // what was not. A check made only at the start would not notice the folder that
                // has taken the form's place.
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
                         // A rename needs write permission on the folder, not on the file, so the
                         // form can no longer be replaced. The private folder beside it cannot be
                         // removed either, which is the leftover that the message has to name.
                         std::filesystem::permissions(src + "/unix", std::filesystem::perms(0555));
                     },
                     false,
                     {"Error 70: ", "; replaced: Main.frm; not replaced: unix/Lf.frm"},
                     true,
                     kLfForm}),
    [](const auto& info) { return std::string(info.param.name); });

// The same edits in place: each file the output folder receives replaces its own, the .frx files
// keep their modes, and nothing else changes.
class ApplyFrxInPlace : public testing::TestWithParam<FrxRoundTrip> {};

TEST_P(ApplyFrxInPlace, replacesTheFilesThatAnOutputFolderReceives) {
    const FrxRoundTrip& c = GetParam();
    // The first tree only serves as the model: the edit is applied there into an output folder.
    // The second gets the same edit in place.
    Tree copy(frxFiles());
    Tree tree(frxFiles());
    // Both modes are set for each case, whichever file it edits, so they are checked on replaced
    // and on untouched .frx files alike.
    std::filesystem::permissions(tree.src() + "/pictures/frmPictures.frx", std::filesystem::perms(0640));
    std::filesystem::permissions(tree.src() + "/asia/Stored.frx", std::filesystem::perms(0604));
    std::vector<std::string> frx = c.frx ? std::vector<std::string>{"--frx"} : std::vector<std::string>{};
    const std::string edited = c.edit(tree.list(c.format, tree.src(), frx));
    std::vector<std::string> arguments{"-o", copy.out()};
    arguments.insert(arguments.end(), frx.begin(), frx.end());
    ASSERT_EQ(copy.apply(edited, arguments).exitStatus, 0);
    const auto before = bytesUnder(tree.src());

    frx.push_back("--in-place");
    const auto run = tree.apply(edited, frx);
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    // The expected tree is the source with the model's output laid over it. A .frx file that the
    // edit creates comes in this way too.
    auto expected = before;
    for (const auto& [name, bytes] : bytesUnder(copy.out()))
        expected[name] = bytes;
    EXPECT_EQ(bytesUnder(tree.src()), expected);
    EXPECT_EQ(std::filesystem::status(tree.src() + "/pictures/frmPictures.frx").permissions(),
              std::filesystem::perms(0640));
    EXPECT_EQ(std::filesystem::status(tree.src() + "/asia/Stored.frx").permissions(),
              std::filesystem::perms(0604));
    EXPECT_TRUE(temporariesUnder(tree.folder.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ApplyFrxInPlace, testing::ValuesIn(frxRoundTrips()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ApplyInPlace, aFrxFileChangedAfterItWasReadIsRefusedAndNothingReplaced) {
    Tree tree(frxFiles());
    // The line break sends the title to frmPictures.frx, so the run replaces a form and a .frx
    // file. That makes the two files in the status awaited below.
    const std::string edited =
        replaced(tree.list("csv", tree.src()), ",lblTitle,,0,Title,", ",lblTitle,,0,\"Two\r\nlines\",");
    zelnor::listing::ApplyInputs inputs;
    inputs.folder = tree.src();
    inputs.translations = tree.folder.write("edited.csv", edited);
    inputs.inPlace = true;
    const std::string frx = tree.src() + "/pictures/frmPictures.frx";
    // By this status the program has built its new copy from the bytes it read earlier. Bytes
    // added now are not in that copy, and renaming it into place would lose them.
    InterferingFeedback feedback("Replacing 2 files",
                                 [&] { std::ofstream(frx, std::ios::app | std::ios::binary) << "more"; });
    EXPECT_FALSE(zelnor::listing::applyTranslations(inputs, feedback).finished);
    std::string messages;
    for (const auto& message : feedback.messages)
        messages += message + "\n";
    EXPECT_NE(messages.find("the .frx file changed since it was read (" + frx + ")"), std::string::npos)
        << messages;
    EXPECT_NE(messages.find("nothing was replaced"), std::string::npos) << messages;
    // The form must not be replaced alone: its new reference would lead to a text that the .frx
    // file does not hold.
    EXPECT_EQ(readFile(tree.src() + "/pictures/Pictures.frm"), kPicturesForm);
    // What the other program added is still there, after the old bytes.
    EXPECT_EQ(readFile(frx), kPicturesFrx + "more");
    EXPECT_TRUE(temporariesUnder(tree.folder.path()).empty());
}

} // namespace
