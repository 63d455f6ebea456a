// The code pages of forms and the texts stored beside them, as the command line's users meet them:
// the UTF-8 listing, UTF-16 forms, a form read from a pipe, and --frx on both commands.
#include "base/ascii.h"
#include "base/unicode.h"
#include "tests/support/code_page_cases.h"
#include "tests/support/json_quoted.h"
#include "tests/support/run_program.h"
#include "tests/support/temporary_folder.h"
#include "tests/support/workbook_readers.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

using zelnor::test::readFile;
using zelnor::test::runProgram;
using zelnor::test::TemporaryFolder;

namespace {

// Runs the command-line program as a child process against forms in a temporary folder, then
// checks its exit status, the file it wrote and the messages on its error stream. The .frx tests
// and the tests on letters held back draw on tables of cases, each shared by a text listing test
// and a sheet test, so one row states what both commands must produce. Workbooks are not parsed
// here: a reader script opens them with openpyxl or xlrd and returns facts keyed by cell, and the
// suites whose names begin with "Readers" depend on it. Output paths lie inside the temporary
// folder, so each file has to be read while that folder object is still in scope.
const std::string kDataDir = ZELNOR_TEST_DATA_DIR;

// Lets two listings be compared without regard to the order of their lines. getline drops the line
// feed but keeps a carriage return, so a record that ends in LF instead of CR LF still counts as
// different. Duplicate lines are kept, so a record written twice is noticed too.
std::vector<std::string> sortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The search resumes one character after the start of each match, so overlapping matches count
// separately: "aa" occurs twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Builds the counts that precede texts in a .frx file, lowest byte first: littleEndian(300, 2)
// gives 2C 01. The result may hold NUL bytes, as littleEndian(5, 4) gives 05 00 00 00, so it has
// to stay a std::string and not pass through a C string. Bits above the requested bytes are
// dropped silently.
std::string littleEndian(std::uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out;
}

// A form whose label takes its caption or tool tip from `reference`; its fonts say Arabic, so texts
// stored beside it are read as Windows-1256.
std::string formReferring(const std::string& property, const std::string& reference) {
    // The padding puts the equals sign in the same column for each property: "Caption" has 7
    // letters and gets 9 spaces. A name longer than 16 characters would make the unsigned
    // subtraction wrap around and ask for an impossible length, so a new case must keep to 16 or
    // fewer.
    return "VERSION 5.00\r\nBegin VB.Form frmAbout \r\n   Caption         =   \"About\"\r\n" +
           zelnor::test::fontBlock(178) + "   Begin VB.Label lblText \r\n      " + property +
           std::string(16 - property.size(), ' ') + "=   " + reference +
           "\r\n   End\r\nEnd\r\nAttribute VB_Name = \"frmAbout\"\r\n";
}

// Which runs warn that a reference is kept: a text too long for a cell is kept only in the sheet.
enum class Warned { Never, InBothRuns, InTheSheet };

// One reference and what becomes of it in three outputs: the listing as stored, the UTF-8 listing
// and the workbook cell. When the reference cannot be resolved, the three expected fields hold
// what remains of the reference itself.
struct FrxCase {
    std::string name;
    std::string property; // a Caption line in either run when it begins with "Caption", else a tool tip
    std::string reference;
    std::string frxName; // the file written beside the form; none when empty
    std::string frxBytes;
    std::string listed;     // the text listing's field, bytes as stored
    // Differs from `listed` only in the row whose text is Arabic; the other rows are plain ASCII,
    // which is the same in both.
    std::string listedUtf8; // the same in the UTF-8 listing
    // Differs from the listings where a text has line breaks, which a cell keeps as LF, and where
    // a reference is kept, since the cell also loses a quote left at its front.
    std::string cell;       // UTF-8
    Warned warned = Warned::Never;
};

// Rows are passed by position, so their order must follow the fields of FrxCase. A row that leaves
// out the last value gets Warned::Never.
std::vector<FrxCase> frxCases() {
    // Twelve bytes in Windows-1256, one for each letter and the space. The stored count is
    // therefore 12, although the same text takes more bytes in UTF-8.
    const std::string arabic = "\xC7\xE1\xD3\xE1\xC7\xE3 \xDA\xE1\xED\xDF\xE3"; // "السلام عليكم"
    // Holds each kind of line break once: CR LF, a lone CR and a lone LF. The listing turns each
    // into a single space, so that a record stays on one line, and the cell turns each into a
    // single LF.
    const std::string lines = "Line one\r\nLine two\rthree\nfour";
    const std::string long300(300, 'a');
    // Bytes a caption's picture could hold, which read as a text of 150 characters.
    std::string picture = "BM";
    // Fills up with printable ASCII from 0x20 to 0x79, so nothing in the bytes themselves would
    // stop them from passing as a text. Only the property's name can keep this picture from being
    // read as a caption.
    for (int i = 0; picture.size() < 150; ++i)
        picture.push_back(static_cast<char>(0x20 + i % 90));
    // These three sit on the limits. `full` fills a cell exactly. `brokenFull` is 32,765 + 2 + 1 =
    // 32,768 bytes, but 32,767 characters once CR LF has become one break, so it still fits.
    // `longest` is the largest count that is accepted, and far too long for a cell.
    const std::string full(32767, 'a');
    const std::string brokenFull = std::string(32765, 'a') + "\r\nb";
    const std::string longest(65535, 'x');
    // The form of the reference decides how the count is stored. After a $ it takes four bytes.
    // Without one it is a single byte, or FF followed by two bytes when the length does not fit,
    // as with 300. The number after the colon is where the count begins, so 0003 skips "xyz". In
    // the row with a count of 70,000 the file really holds that many characters, so it is the
    // limit on the count that refuses it and not the end of the file.
    return {
        {"a $ reference", "Caption", "$\"frmAbout.frx\":0000", "frmAbout.frx", littleEndian(5, 4) + "Hello",
         "Hello", "Hello", "Hello"},
        {"a plain reference", "ToolTipText", "\"frmAbout.frx\":0003", "frmAbout.frx",
         "xyz" + littleEndian(5, 1) + "World", "World", "World", "World"},
        {"a plain reference with a 16-bit count", "Caption", "\"frmAbout.frx\":0000", "frmAbout.frx",
         "\xFF" + littleEndian(300, 2) + long300, long300, long300, long300},
        {"line breaks", "Caption", "$\"frmAbout.frx\":0000", "frmAbout.frx",
         littleEndian(static_cast<std::uint32_t>(lines.size()), 4) + lines, "Line one Line two three four",
         "Line one Line two three four", "Line one\nLine two\nthree\nfour"},
        {"the form's code page", "Caption", "$\"frmAbout.frx\":0000", "frmAbout.frx",
         littleEndian(static_cast<std::uint32_t>(arabic.size()), 4) + arabic, arabic, "السلام عليكم",
         "السلام عليكم"},
        {"an upper-case file name", "Caption", "$\"frmAbout.frx\":0000", "FRMABOUT.FRX",
         littleEndian(2, 4) + "Up", "Up", "Up", "Up"},
        // What cannot be resolved is written as without --frx.
        {"a missing file", "Caption", "$\"Missing.frx\":0000", "", "", "\"Missing.frx\":000",
         "\"Missing.frx\":000", "Missing.frx\":000", Warned::InBothRuns},
        {"an offset past the end", "Caption", "$\"frmAbout.frx\":0100", "frmAbout.frx",
         littleEndian(2, 4) + "Up", "\"frmAbout.frx\":010", "\"frmAbout.frx\":010", "frmAbout.frx\":010",
         Warned::InBothRuns},
        {"a text past the end", "Caption", "$\"frmAbout.frx\":0000", "frmAbout.frx",
         littleEndian(50, 4) + "Short", "\"frmAbout.frx\":000", "\"frmAbout.frx\":000", "frmAbout.frx\":000",
         Warned::InBothRuns},
        {"a count over 65,535", "ToolTipText", "$\"frmAbout.frx\":0000", "frmAbout.frx",
         littleEndian(70000, 4) + std::string(70000, 'x'), "\"frmAbout.frx\":000", "\"frmAbout.frx\":000",
         "frmAbout.frx\":000", Warned::InBothRuns},
        // Only Caption and ToolTipText are texts, their names compared as the scanners compare them;
        // the other properties that hold a reference are written as without --frx, without a warning.
        {"a lower-case caption", "caption", "$\"frmAbout.frx\":0000", "frmAbout.frx",
         littleEndian(5, 4) + "Hello", "Hello", "Hello", "Hello"},
        {"an upper-case tool tip", "TOOLTIPTEXT", "$\"frmAbout.frx\":0000", "frmAbout.frx",
         littleEndian(5, 4) + "Hello", "Hello", "Hello", "Hello"},
        {"a caption's picture", "CaptionPicture", "\"frmAbout.frx\":0000", "frmAbout.frx",
         littleEndian(150, 1) + picture, "frmAbout.frx\":000", "frmAbout.frx\":000", "frmAbout.frx\":000"},
        {"a property named CaptionX", "CaptionX", "$\"frmAbout.frx\":0000", "frmAbout.frx",
         littleEndian(5, 4) + "Hello", "\"frmAbout.frx\":000", "\"frmAbout.frx\":000", "frmAbout.frx\":000"},
        {"a property named ToolTipTextX", "ToolTipTextX", "$\"frmAbout.frx\":0000", "frmAbout.frx",
         littleEndian(5, 4) + "Hello", "\"frmAbout.frx\":000", "\"frmAbout.frx\":000", "frmAbout.frx\":000"},
        // A cell holds 32,767 characters, counted after CR LF became one line break; a record holds
        // any text a count allows.
        {"a text as long as a cell holds", "Caption", "$\"frmAbout.frx\":0000", "frmAbout.frx",
         littleEndian(32767, 4) + full, full, full, full},
        {"32,768 bytes that a cell holds", "Caption", "$\"frmAbout.frx\":0000", "frmAbout.frx",
         littleEndian(32768, 4) + brokenFull, std::string(32765, 'a') + " b", std::string(32765, 'a') + " b",
         std::string(32765, 'a') + "\nb"},
        {"a text one character longer than a cell holds", "Caption", "$\"frmAbout.frx\":0000", "frmAbout.frx",
         littleEndian(32768, 4) + full + "b", full + "b", full + "b", "frmAbout.frx\":000",
         Warned::InTheSheet},
        {"the longest text", "ToolTipText", "$\"frmAbout.frx\":0000", "frmAbout.frx",
         littleEndian(65535, 4) + longest, longest, longest, "frmAbout.frx\":000", Warned::InTheSheet},
    };
}

// The label's record as the text listing writes it, with `text` in its caption or tool tip.
bool isCaptionLine(const FrxCase& c) {
    // A prefix test, so CaptionPicture and CaptionX count as caption lines as well: their values
    // still land in the caption's column, even though they are not resolved as texts.
    return zelnor::base::upperCasedAscii(c.property).starts_with("CAPTION");
}

// The column that the case does not use keeps its default, "None" for a caption and "0" for a tool
// tip. A value that strayed into the wrong column would therefore fail the comparison.
std::string labelRecord(const FrxCase& c, const std::string& text) {
    const bool caption = isCaptionLine(c);
    return "1~About~lblText~0~0~0~0~Table~Field~" + (caption ? text : "None") + "~" + (caption ? "0" : text) +
           "~0\r\n";
}

// Writes the case's form, and its .frx file when it has one, into forms/; returns the form's path.
std::string writeFrxCase(const TemporaryFolder& folder, const FrxCase& c) {
    // The form is About.frm while the reference names frmAbout.frx, so the stored texts can be
    // found only through the name in the reference, not through the form's own file name. For the
    // row with FRMABOUT.FRX, a file system that tells case apart also requires the search to
    // disregard it.
    const std::string form = folder.write("forms/About.frm", formReferring(c.property, c.reference));
    if (!c.frxName.empty())
        folder.write("forms/" + c.frxName, c.frxBytes);
    return form;
}

void checkWarning(const FrxCase& c, bool sheet, const std::string& form, const std::string& standardError) {
    // A text too long for a cell still fits in a listing, so for Warned::InTheSheet the text
    // command must stay silent. The check is for the bare word "Warning", which rules out a
    // warning about anything else as well.
    if (c.warned == Warned::Never || (c.warned == Warned::InTheSheet && !sheet)) {
        EXPECT_EQ(occurrences(standardError, "Warning"), 0u) << standardError;
        return;
    }
    // Exactly one warning, naming the form by the path writeFrxCase returned: a reference that was
    // tried twice must not be reported twice.
    EXPECT_EQ(occurrences(standardError, "Warning: " + form + ": "), 1u) << standardError;
    // Takes the file name from between the first and last quote, with or without a $ in front:
    // $"Missing.frx":0000 gives Missing.frx. The offset is whatever follows the last colon, with
    // its leading zeros, so the warning must show it as the form writes it.
    const std::string frx =
        c.reference.substr(c.reference.find('"') + 1, c.reference.rfind('"') - c.reference.find('"') - 1);
    const std::string offset = c.reference.substr(c.reference.rfind(':') + 1);
    EXPECT_NE(standardError.find(frx), std::string::npos) << standardError;
    EXPECT_NE(standardError.find("offset " + offset), std::string::npos) << standardError;
    if (c.warned == Warned::InTheSheet) {
        EXPECT_NE(standardError.find("(it is larger than the 32767 characters a cell holds)"),
                  std::string::npos)
            << standardError;
    }
}

} // namespace

TEST(Utf8Listing, AMixedTreeIsListedInUtf8AndWithoutTheOptionAsStored) {
    TemporaryFolder folder;
    // The program walks a copy, so the paths in its messages begin with the temporary folder, and
    // the expected messages below are built from that path.
    std::filesystem::copy(kDataDir + "/mixed", folder / "mixed", std::filesystem::copy_options::recursive);
    // The walk takes the platform's order, so the files are compared line by line in sorted order.
    const auto utf8 =
        runProgram(ZELNOR_CLI_PATH, {"text", folder / "mixed", "-o", folder / "utf8.txt", "--utf8"});
    ASSERT_EQ(utf8.exitStatus, 0) << utf8.standardError;
    EXPECT_EQ(sortedLines(readFile(folder / "utf8.txt")),
              sortedLines(readFile(kDataDir + "/mixed.utf8.txt")));
    EXPECT_NE(utf8.standardError.find(folder / "mixed/arabic/Customers.frm" +
                                      ": CP1256, from the detector's reading of its texts\n"),
              std::string::npos)
        << utf8.standardError;
    EXPECT_NE(utf8.standardError.find(folder / "mixed/chinese/Orders.frm" + ": CP936"), std::string::npos);

    const auto bytes = runProgram(ZELNOR_CLI_PATH, {"text", folder / "mixed", "-o", folder / "bytes.txt"});
    ASSERT_EQ(bytes.exitStatus, 0) << bytes.standardError;
    EXPECT_EQ(sortedLines(readFile(folder / "bytes.txt")),
              sortedLines(readFile(kDataDir + "/mixed.bytes.txt")));
    // Without --utf8 the bytes go out as stored, and the code page is not reported either.
    EXPECT_EQ(bytes.standardError.find("CP1256"), std::string::npos);

    // One code page for every form, when given.
    const auto given = runProgram(ZELNOR_CLI_PATH, {"text", folder / "mixed/arabic", "-o",
                                                    folder / "given.txt", "--utf8", "--encoding", "CP1252"});
    ASSERT_EQ(given.exitStatus, 0) << given.standardError;
    // With CP1252 forced on Arabic bytes, each byte becomes the Latin letter of the same number:
    // CD is U+00CD, which is C3 8D in UTF-8. Finding these letters proves that the given page
    // overrode the detector.
    EXPECT_NE(readFile(folder / "given.txt").find("~\xC3\x8D\xC3\x9D\xC3\x99~"), std::string::npos); // "ÍÝÙ"
    EXPECT_NE(given.standardError.find(": CP1252, as given\n"), std::string::npos);
}

TEST(Utf8Listing, AUtf16FormIsListedInBothModes) {
    TemporaryFolder folder;
    // Arabic and Chinese stand in one caption, so a detour through a single Windows code page for
    // either script would lose part of it. The expected record is UTF-8 in both modes, because a
    // UTF-16 form has no code page bytes to pass through as stored.
    const std::string text =
        "VERSION 5.00\r\nBegin VB.Form frmWide \r\n   Caption         =   \"نعم 客户\"\r\nEnd\r\n";
    const std::string expected = "0~Wide~frmWide~0~0~0~0~Table~Field~نعم 客户~0~0\r\n";
    // utf16Bytes puts a byte order mark first, and its second argument selects big-endian. The
    // mark is what the message checked below must give as its source.
    folder.write("le/Wide.frm", zelnor::test::utf16Bytes(text, false));
    folder.write("be/Wide.frm", zelnor::test::utf16Bytes(text, true));
    for (const std::string order : {"le", "be"}) {
        for (const bool utf8 : {false, true}) {
            SCOPED_TRACE(order + (utf8 ? " --utf8" : ""));
            std::vector<std::string> arguments{"text", folder / order, "-o", folder / "out.txt"};
            if (utf8)
                arguments.push_back("--utf8");
            const auto run = runProgram(ZELNOR_CLI_PATH, arguments);
            ASSERT_EQ(run.exitStatus, 0) << run.standardError;
            EXPECT_EQ(readFile(folder / "out.txt"), expected);
            EXPECT_NE(run.standardError.find("Wide.frm: UTF-16" + std::string(order == "le" ? "LE" : "BE") +
                                             ", from its byte order mark"),
                      std::string::npos)
                << run.standardError;
        }
    }
}

TEST(ReadersSheetCode, AFormReadFromAPipeIsDecidedAndListed) {
    TemporaryFolder folder;
    const std::string form = folder.write("Orders.frm", readFile(kDataDir + "/mixed/chinese/Orders.frm"));
    zelnor::test::ProgramStreams streams;
    // The form reaches the program as standard input and is named on the command line as
    // /dev/stdin, so that is the name its message must carry, not Orders.frm.
    streams.inputFile = form;
    const auto run =
        runProgram(ZELNOR_CLI_PATH, {"sheet", "/dev/stdin", "-o", folder / "Orders.xlsx"}, streams);
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_NE(run.standardError.find("/dev/stdin: CP936, from the detector's reading of its texts\n"),
              std::string::npos)
        << run.standardError;
    // Facts are keyed by row and column, and "s " marks a cell stored as a string. Row 2 holds the
    // form and column 4 the caption.
    const auto facts = zelnor::test::runReader("describe_workbook.py", {"openpyxl", folder / "Orders.xlsx"});
    EXPECT_EQ(facts["cell 2 4"], "s " + zelnor::test::jsonQuoted(u"订单管理"));
}

TEST(FrxTexts, TheTextListingResolvesEachReferenceOrKeepsIt) {
    for (const auto& c : frxCases()) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case: the text command is given the whole forms folder, so a
        // form or .frx file left from an earlier case would be picked up as well.
        TemporaryFolder folder;
        const std::string form = writeFrxCase(folder, c);
        for (const bool utf8 : {false, true}) {
            SCOPED_TRACE(utf8 ? "--utf8" : "as stored");
            std::vector<std::string> arguments{"text", folder / "forms", "-o", folder / "out.txt", "--frx"};
            if (utf8)
                arguments.push_back("--utf8");
            const auto run = runProgram(ZELNOR_CLI_PATH, arguments);
            // EXPECT and not ASSERT, since ASSERT would leave the test function at the first
            // failing case and the remaining rows would never run.
            EXPECT_EQ(run.exitStatus, 0) << run.standardError;
            const std::string records = readFile(folder / "out.txt");
            EXPECT_NE(records.find(labelRecord(c, utf8 ? c.listedUtf8 : c.listed)), std::string::npos)
                << records;
            checkWarning(c, false, form, run.standardError);
        }
        // Without the option the reference is written as the line holds it.
        const auto plain =
            runProgram(ZELNOR_CLI_PATH, {"text", folder / "forms", "-o", folder / "plain.txt"});
        EXPECT_EQ(plain.exitStatus, 0);
        // The value without its first and last character, as a quoted one loses its quotes.
        const std::string kept = c.reference.substr(1, c.reference.size() - 2);
        EXPECT_NE(readFile(folder / "plain.txt").find(labelRecord(c, kept)), std::string::npos);
    }
}

TEST(ReadersFrxTexts, TheSheetResolvesEachReferenceInBothWriters) {
    for (const auto& c : frxCases()) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const std::string form = writeFrxCase(folder, c);
        // Row 3 is the label, after the form in row 2. Captions are in column 4 and tool tips in
        // column 6.
        const std::string cell = isCaptionLine(c) ? "cell 3 4" : "cell 3 6";
        // The extension chooses the writer, and each format needs its own reader library. Both
        // writers must agree on the text and on the limit of a cell.
        for (const auto& [extension, reader] : {std::pair{".xlsx", "openpyxl"}, std::pair{".xls", "xlrd"}}) {
            SCOPED_TRACE(extension);
            const std::string workbook = folder / (std::string("About") + extension);
            const auto run = runProgram(ZELNOR_CLI_PATH, {"sheet", form, "-o", workbook, "--frx"});
            EXPECT_EQ(run.exitStatus, 0) << run.standardError;
            checkWarning(c, true, form, run.standardError);
            const auto facts = zelnor::test::runReader("describe_workbook.py", {reader, workbook});
            EXPECT_EQ(facts[cell], "s " + zelnor::test::jsonQuoted(zelnor::base::fromUtf8(c.cell)));
        }
    }
}

namespace {

// A form in a page that holds letters back (or, for Windows-1252, none): its name ends in a letter
// of the page, a label's ASCII line ends in a letter, and the label's caption, stored in the .frx
// file, ends in a letter too.
struct HeldBackCase {
    // The page's name as the program reports it, while `charset` is the number written into the
    // form's font block. The two must describe the same page, or the message and the decoded texts
    // will not match.
    std::string encoding;
    int charset;
    std::string formName; // bytes, after "frm"
    std::string frxText;  // bytes
    std::string formNameUtf8;
    std::string frxTextUtf8;
};

// In Windows-1258 and Windows-1255 a mark may follow its letter as a byte of its own, so a
// converter can hold a letter back until it sees what comes next. At the end of a line or text
// nothing follows, and a letter that is not flushed there disappears. Windows-1252 has no such
// marks and serves as the control.
std::vector<HeldBackCase> heldBackCases() {
    // Some literals are split because a hex escape takes in every hex digit after it: "\xE1"
    // followed directly by "ch" would swallow the c.
    return {
        {"CP1258", 163, "Gi\xE1",
         "Kh\xE1"
         "ch h\xE0ng",
         "Giá", "Khách hàng"},
        {"CP1255", 177, "\xF9\xEC\xE5\xED", "\xF9\xEC\xE5\xED \xF2\xE5\xEC\xED", "שלום", "שלום עולם"},
        {"CP1252", 0, "Caf\xE9",
         "Cr\xE8me br\xFBl\xE9"
         "e",
         "Café", "Crème brûlée"},
    };
}

std::string writeHeldBackCase(const TemporaryFolder& folder, const HeldBackCase& c) {
    // Unlike the lines of formReferring, these names have no space before the line break. The
    // letter is then truly the last thing on its line, which the test needs: a trailing space
    // would release a letter held back and hide the loss.
    const std::string form =
        "VERSION 5.00\r\nBegin VB.Form frm" + c.formName + "\r\n   Caption         =   \"Main\"\r\n" +
        zelnor::test::fontBlock(c.charset) + "   Begin VB.Label lblText\r\n      Caption         =   " +
        "$\"frmMain.frx\":0000\r\n   End\r\n   Begin VB.Label lblName\r\n   End\r\nEnd\r\n" +
        "Attribute VB_Name = \"frm" + c.formName + "\"\r\n";
    // The count is the number of bytes in the form's code page, so it is taken from frxText and
    // not from its UTF-8 counterpart.
    folder.write("forms/frmMain.frx",
                 littleEndian(static_cast<std::uint32_t>(c.frxText.size()), 4) + c.frxText);
    return folder.write("forms/Main.frm", form);
}

} // namespace

TEST(Utf8Listing, NoPageLosesTheLastLetterOfALineOrText) {
    for (const auto& c : heldBackCases()) {
        SCOPED_TRACE(c.encoding);
        TemporaryFolder folder;
        writeHeldBackCase(folder, c);
        const auto run = runProgram(ZELNOR_CLI_PATH,
                                    {"text", folder / "forms", "-o", folder / "out.txt", "--utf8", "--frx"});
        ASSERT_EQ(run.exitStatus, 0) << run.standardError;
        EXPECT_NE(run.standardError.find("Main.frm: " + c.encoding + ", "), std::string::npos)
            << run.standardError;
        const std::string name = c.formNameUtf8;
        // Compares the whole file, so a lost letter, a letter carried over into the next line and
        // an extra record all fail. lblName has neither caption nor tool tip and shows the
        // defaults, "None" and "0".
        EXPECT_EQ(readFile(folder / "out.txt"),
                  "0~" + name + "~frm" + name + "~0~0~0~0~Table~Field~Main~0~0\r\n" + "1~" + name +
                      "~lblText~0~0~0~0~Table~Field~" + c.frxTextUtf8 + "~0~0\r\n" + "2~" + name +
                      "~lblName~0~0~0~0~Table~Field~None~0~0\r\n");
    }
}

TEST(ReadersSheetCode, NoPageLosesTheLastLetterOfALineOrText) {
    for (const auto& c : heldBackCases()) {
        SCOPED_TRACE(c.encoding);
        TemporaryFolder folder;
        const std::string form = writeHeldBackCase(folder, c);
        for (const auto& [extension, reader] : {std::pair{".xlsx", "openpyxl"}, std::pair{".xls", "xlrd"}}) {
            SCOPED_TRACE(extension);
            const std::string workbook = folder / (std::string("Main") + extension);
            const auto run = runProgram(ZELNOR_CLI_PATH, {"sheet", form, "-o", workbook, "--frx"});
            ASSERT_EQ(run.exitStatus, 0) << run.standardError;
            const auto cells =
                zelnor::test::cellsOf(zelnor::test::runReader("describe_workbook.py", {reader, workbook}));
            // Collects the text cells wherever they stand and looks for whole values among them,
            // so the check does not depend on the layout of the columns. A name short of its last
            // letter is not equal to the expected one and is not found.
            std::vector<std::string> texts;
            for (const auto& [place, cell] : cells)
                if (!cell.number)
                    texts.push_back(cell.text);
            for (const std::string& expected :
                 {"frm" + c.formNameUtf8, c.frxTextUtf8, std::string("lblName")})
                EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end()) << expected;
        }
    }
}

TEST(ReadersSheetCode, WideFormsAreReadUnderAnyNameAndPastABadUnit) {
    const std::string text =
        "VERSION 5.00\r\nBegin VB.Form frmWide \r\n   Caption         =   \"نعم\"\r\n"
        "   Begin VB.Label lblAfter \r\n      Caption         =   \"客户\"\r\n   End\r\nEnd\r\n"
        "Attribute VB_Name = \"frmWide\"\r\n";
    const std::string marked = zelnor::test::utf16Bytes(text, false);
    // Drops the two bytes of the mark, so that only the name given with --encoding can say how the
    // form is to be read.
    const std::string unmarked = marked.substr(2);
    // A lone high surrogate in the form's caption: one replacement, and the label after it is read.
    std::string broken = marked;
    const std::string nam = zelnor::test::utf16Bytes("نعم", false).substr(2);
    // Overwrites the first letter, stored as 46 06, with 00 D8, the unit D800 in little-endian
    // order. The explicit length is needed because the literal begins with a NUL. The next unit is
    // a letter and not a low surrogate, so it must survive: the expected caption is U+FFFD
    // followed by the other two letters, not a replacement that consumes both units.
    broken.replace(broken.find(nam), 2, std::string("\x00\xD8", 2));
    struct Case {
        std::string what;
        std::string bytes;
        // Empty when the byte order mark alone must decide. The same field also selects the row
        // that is run through the text listing further down.
        std::optional<std::string> encoding;
        std::string caption;
    };
    const Case cases[] = {
        {"UTF16LE", unmarked, "UTF16LE", "نعم"},
        {"UCS2", unmarked, "UCS2", "نعم"},
        {"UNICODELITTLE", unmarked, "UNICODELITTLE", "نعم"},
        {"UTF16 with its mark", marked, "UTF16", "نعم"},
        {"a lone surrogate", broken, std::nullopt,
         "\xEF\xBF\xBD"
         "عم"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryFolder folder;
        const std::string form = folder.write("forms/Wide.frm", c.bytes);
        std::vector<std::string> arguments{"sheet", form, "-o", folder / "Wide.xlsx"};
        if (c.encoding) {
            arguments.push_back("--encoding");
            arguments.push_back(*c.encoding);
        }
        const auto run = runProgram(ZELNOR_CLI_PATH, arguments);
        ASSERT_EQ(run.exitStatus, 0) << run.standardError;
        const auto facts =
            zelnor::test::runReader("describe_workbook.py", {"openpyxl", folder / "Wide.xlsx"});
        EXPECT_EQ(facts["cell 2 4"], "s " + zelnor::test::jsonQuoted(zelnor::base::fromUtf8(c.caption)));
        // The label comes after the damaged caption, so its intact text shows that reading stayed
        // aligned on two-byte units and did not stop at the bad one.
        EXPECT_EQ(facts["cell 3 4"], "s " + zelnor::test::jsonQuoted(u"客户"));

        // The text listing reads a wide form as UTF-8 with or without the option.
        if (!c.encoding) {
            const auto listed =
                runProgram(ZELNOR_CLI_PATH, {"text", folder / "forms", "-o", folder / "out.txt"});
            ASSERT_EQ(listed.exitStatus, 0) << listed.standardError;
            EXPECT_NE(readFile(folder / "out.txt").find("~lblAfter~0~0~0~0~Table~Field~客户~"),
                      std::string::npos);
        }
    }
}

TEST(Utf8Listing, AUtf32FormIsListedInBothModes) {
    const std::string text =
        "VERSION 5.00\r\nBegin VB.Form frmWide \r\n   Caption         =   \"نعم 😀\"\r\nEnd\r\n";
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "UTF-32BE" : "UTF-32LE");
        // The length is given because the marks contain NULs. The little-endian mark FF FE 00 00
        // begins with the UTF-16 mark FF FE, so the program has to recognise the longer one first,
        // or it would take this form for UTF-16LE.
        std::string bytes = bigEndian ? std::string("\0\0\xFE\xFF", 4) : std::string("\xFF\xFE\0\0", 4);
        for (std::size_t at = 0; at < text.size();) {
            char32_t c = 0;
            // Decodes one character into `c` and advances by the number of bytes it took. The loop
            // ends only because that number is above zero, which holds for the well-formed UTF-8
            // of `text`.
            at += zelnor::base::utf8SequenceAt(std::string_view(text).substr(at), c);
            // Writes four bytes per character, highest first for big-endian. U+1F600 becomes 00 F6
            // 01 00 in little-endian order and 00 01 F6 00 in big-endian; it lies above FFFF, so a
            // reader that kept only 16 bits would lose it.
            for (int i = 0; i < 4; ++i)
                bytes.push_back(static_cast<char>((c >> (8 * (bigEndian ? 3 - i : i))) & 0xFF));
        }
        TemporaryFolder folder;
        folder.write("forms/Wide.frm", bytes);
        for (const bool utf8 : {false, true}) {
            std::vector<std::string> arguments{"text", folder / "forms", "-o", folder / "out.txt"};
            if (utf8)
                arguments.push_back("--utf8");
            const auto run = runProgram(ZELNOR_CLI_PATH, arguments);
            ASSERT_EQ(run.exitStatus, 0) << run.standardError;
            EXPECT_EQ(readFile(folder / "out.txt"), "0~Wide~frmWide~0~0~0~0~Table~Field~نعم 😀~0~0\r\n");
            EXPECT_NE(run.standardError.find(std::string("Wide.frm: UTF-32") + (bigEndian ? "BE" : "LE")),
                      std::string::npos)
                << run.standardError;
        }
    }
}
