// The CSV and JSON Lines listings, read back by Python's csv and json modules as the scripts that
// take them would read them, and the tilde listing, which must stay what it was.
#include "tests/support/run_program.h"
#include "tests/support/temporary_folder.h"
#include "tests/support/workbook_readers.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

using zelnor::test::readFile;
using zelnor::test::runProgram;
using zelnor::test::runReaderScript;
using zelnor::test::TemporaryFolder;

namespace {

const std::string kDataDir = ZELNOR_TEST_DATA_DIR;

// Texts that split a tilde record wrongly: a caption "~", a comma, doubled quotes, and a tool tip
// holding "~".
const std::string kNaiveForm = "VERSION 5.00\r\n"
                               "Begin VB.Form frmNaive\r\n"
                               "   Caption         =   \"~\"\r\n"
                               "   Begin VB.Label lblComma\r\n"
                               "      Caption         =   \"a, b\"\r\n"
                               "      Index           =   2\r\n"
                               "   End\r\n"
                               "   Begin VB.Label lblQuotes\r\n"
                               "      Caption         =   \"say \"\"hi\"\"\"\r\n"
                               "      ToolTipText     =   \"x~y\"\r\n"
                               "   End\r\n"
                               "End\r\n";

// A form whose caption's first character ends in the byte of "~" (0x7E) in its code page.
std::string trailByteForm(std::string_view name, std::string_view charset, std::string_view caption) {
    // The caption goes in as raw bytes, and the Charset that tells how to decode them follows only
    // later, in the Font block. In "\x81\x7E" the second byte equals "~", so code that looks at
    // single bytes would take half a character for a separator.
    return "VERSION 5.00\r\nBegin VB.Form frm" + std::string(name) + "\r\n   Caption         =   \"" +
           std::string(caption) +
           "\"\r\n   BeginProperty Font\r\n      Charset         =   " + std::string(charset) +
           "\r\n   EndProperty\r\nEnd\r\n";
}

// A caption of two lines, stored in the .frx file beside the form.
const std::string kFrxForm = "VERSION 5.00\r\n"
                             "Begin VB.Form frmNote\r\n"
                             "   Begin VB.Label lblNote\r\n"
                             "      Caption         =   $\"Note.frx\":0000\r\n"
                             "   End\r\n"
                             "End\r\n";
// The first four bytes hold the length of the text, lowest byte first: 8 for "one", a line end of
// two bytes and "two". The explicit 4 is needed because the string would otherwise end at the
// first zero byte. The form refers to offset 0000, the start of this file.
const std::string kFrxFile = std::string("\x08\x00\x00\x00", 4) + "one\r\ntwo";

// A list control: its columns' records come from their heading lines, or the count's.
const std::string kListForm = "VERSION 5.00\r\n"
                              "Begin VB.Form frmList\r\n"
                              "   Begin MSComctlLib.ListView lvwItems\r\n"
                              "      NumberColumns   =   2\r\n"
                              "      ColHeading(2)   =   \"Price, net\"\r\n"
                              "   End\r\n"
                              "End\r\n";

// The five forms give the ten records of kRecords, and the count of 10 in the status text checked
// below rests on them too: a form added here changes both. Note.frx must lie beside Note.frm under
// the name that the form's caption refers to.
void writeTree(const TemporaryFolder& folder) {
    folder.write("forms/Naive.frm", kNaiveForm);
    folder.write("forms/asia/Gbk.frm", trailByteForm("Gbk", "134", "\x81\x7E\xB1\xED"));
    folder.write("forms/asia/Big5.frm", trailByteForm("Big5", "136", "\xA4\x7E\xAA\xED"));
    folder.write("forms/Note.frm", kFrxForm);
    folder.write("forms/Note.frx", kFrxFile);
    folder.write("forms/List.frm", kListForm);
}

// The records of each form, in the order the listing gives them.
const std::vector<std::string> kRecords{
    R"(["Naive.frm", 2, 0, "Naive", "frmNaive", "", 0, "~", ""])",
    R"(["Naive.frm", 4, 1, "Naive", "lblComma", "2", 0, "a, b", ""])",
    R"(["Naive.frm", 8, 2, "Naive", "lblQuotes", "", 0, "say \"hi\"", "x~y"])",
    R"(["asia/Gbk.frm", 2, 0, "Gbk", "frmGbk", "", 0, "亊表", ""])",
    R"(["asia/Big5.frm", 2, 0, "Big5", "frmBig5", "", 0, "才表", ""])",
    R"(["Note.frm", 2, 0, "Note", "frmNote", "", 0, "", ""])",
    R"(["Note.frm", 3, 1, "Note", "lblNote", "", 0, "one\r\ntwo", ""])",
    R"(["List.frm", 2, 0, "List", "frmList", "", 0, "", ""])",
    R"(["List.frm", 4, 2, "List", "lvwItems", "", 1, "", ""])",
    R"(["List.frm", 5, 3, "List", "lvwItems", "", 2, "Price, net", ""])",
};

// The split is at "\n" alone: a "\r" before it stays in the line, and a line end at the close of
// the text adds no empty line.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// The forms come in the folder's own order: the records are put in the order of kRecords' files,
// each form's own kept as the listing gave them.
std::vector<std::string> inFormOrder(std::vector<std::string> records) {
    // The key is the text up to the first comma, such as ["Naive.frm" with its bracket and quotes.
    // It serves only for comparing, and a file name with a comma in it would be cut short.
    const auto fileOf = [](const std::string& record) { return record.substr(0, record.find(',')); };
    // The rank is the place of the file's first record in kRecords: 0 for Naive, 3 for Gbk, 4 for
    // Big5, 5 for Note and 7 for List.
    const auto rank = [&](const std::string& record) {
        for (std::size_t at = 0; at < kRecords.size(); ++at)
            if (fileOf(kRecords[at]) == fileOf(record))
                return at;
        // A file that kRecords does not know ranks behind all others. Its records stay in the
        // result and make the comparison fail instead of vanishing.
        return kRecords.size();
    };
    // Records of one form have equal ranks, so the sort must be stable. With a plain sort their
    // order could change, and a listing that gave a form's controls in the wrong order might pass.
    std::stable_sort(records.begin(), records.end(),
                     [&](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
    return records;
}

} // namespace

// Both formats are held against the same kRecords, so they must agree with each other in every
// field, the numbers included.
TEST(ReadersListingFormats, CsvAndJsonLinesHoldEveryTextAsTheFormMeansIt) {
    TemporaryFolder folder;
    writeTree(folder);
    for (const std::string format : {"csv", "jsonl"}) {
        SCOPED_TRACE(format);
        const std::string output = folder / ("out." + format);
        // The caption of lblNote stands only in Note.frx, so this run passes --frx to get its two
        // lines.
        const auto run = runProgram(ZELNOR_CLI_PATH, {"text", folder / "forms", "-o", output, "--format",
                                                      format, "--frx", "--quiet"});
        ASSERT_EQ(run.exitStatus, 0) << run.standardError;
        auto records = linesOf(runReaderScript("read_records.py", {format, output}));
        // Only CSV has a header, which the script prints as a line of its own. It is checked and
        // then removed, so that what is left compares with kRecords as the JSON Lines records do.
        // The check for an empty result comes first because front() needs an element.
        if (format == "csv") {
            ASSERT_FALSE(records.empty());
            EXPECT_EQ(records.front(), "header: file,line,number,form,control,index,column,caption,tooltip");
            records.erase(records.begin());
        }
        EXPECT_EQ(inFormOrder(records), kRecords);
    }
}

// A byte that is not valid UTF-8 is written as "%" and two hex digits, so "%" itself must be
// escaped too: 100% becomes 100%25. Otherwise a name that really holds "%E9" could not be told
// from one with the byte 0xE9. The slashes between folders stay as they are.
TEST(ReadersListingFormats, FileNamesAreRelativeAndEscapedSoThatTheyCanBeFoundAgain) {
    TemporaryFolder folder;
    // Forms of one name would give one record: a record equal to the one before is left out.
    const auto form = [](std::string_view name) {
        return "Begin VB.Form frm" + std::string(name) + "\r\nEnd\r\n";
    };
    folder.write("forms/caf\xE9.frm", form("A"));
    folder.write("forms/100%/x.frm", form("B"));
    folder.write("forms/deep/er/Y.frm", form("C"));
    const std::string output = folder / "out.jsonl";
    const auto run =
        runProgram(ZELNOR_CLI_PATH, {"text", folder / "forms", "-o", output, "--format", "jsonl", "--quiet"});
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    std::vector<std::string> files;
    for (const auto& record : linesOf(runReaderScript("read_records.py", {"jsonl", output})))
        files.push_back(record.substr(0, record.find(',')));
    // The folder may give its entries in any order, so the names are sorted before they are
    // compared. The expected ones are written in byte order: "1", "c", "d".
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files,
              (std::vector<std::string>{R"(["100%25/x.frm")", R"(["caf%E9.frm")", R"(["deep/er/Y.frm")"}));
}

// Each pair of runs uses the same format and number of jobs, and the two outputs are compared byte
// for byte without sorting. The output file lies beside the forms folder, not in it, so the second
// run reads the same tree as the first.
TEST(ListingFormats, StandardOutputGetsWhatTheFileGets) {
    TemporaryFolder folder;
    writeTree(folder);
    for (const std::string format : {"tilde", "csv", "jsonl"}) {
        for (const std::string jobs : {"1", "4"}) {
            SCOPED_TRACE(format + " jobs " + jobs);
            const std::string output = folder / ("out." + format);
            const auto toFile = runProgram(
                ZELNOR_CLI_PATH, {"text", folder / "forms", "-o", output, "--format", format, "-j", jobs});
            ASSERT_EQ(toFile.exitStatus, 0) << toFile.standardError;
            // With a file as output, not even a status text may reach standard output, where a
            // script could take it for a record.
            EXPECT_EQ(toFile.standardOutput, "");
            const auto toStandardOutput = runProgram(
                ZELNOR_CLI_PATH, {"text", folder / "forms", "-o", "-", "--format", format, "-j", jobs});
            ASSERT_EQ(toStandardOutput.exitStatus, 0) << toStandardOutput.standardError;
            EXPECT_EQ(toStandardOutput.standardOutput, readFile(output));
            // Status texts stay on stderr.
            EXPECT_NE(toStandardOutput.standardError.find("...Finished - Control's processed: 10\n"),
                      std::string::npos)
                << toStandardOutput.standardError;
        }
    }
}

TEST(ListingFormats, TheTildeListingStaysByteForByteAsItWas) {
    TemporaryFolder folder;
    // The recursive option is needed for the folders below "mixed": without it only the files
    // directly in it would be copied.
    std::filesystem::copy(kDataDir + "/mixed", folder / "mixed", std::filesystem::copy_options::recursive);
    const auto before = runProgram(ZELNOR_CLI_PATH, {"text", folder / "mixed", "-o", folder / "before.txt"});
    ASSERT_EQ(before.exitStatus, 0) << before.standardError;
    // Sorting takes the order of the folder's entries out of the comparison, as the copy may list
    // them differently from the folder behind the stored listing. A missing, extra or changed line
    // still shows.
    auto sorted = [](const std::string& text) {
        auto lines = linesOf(text);
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    EXPECT_EQ(sorted(readFile(folder / "before.txt")), sorted(readFile(kDataDir + "/mixed.bytes.txt")));
    // Every way of asking for the tilde listing gives the same bytes.
    for (const auto& options : std::vector<std::vector<std::string>>{
             {"--format", "tilde"}, {"--keep-going"}, {"--format", "tilde", "--keep-going", "-j", "1"}}) {
        // The trace gives only the first option, so the first and third sets both appear as
        // --format.
        SCOPED_TRACE(options.front());
        std::vector<std::string> arguments{"text", folder / "mixed", "-o", folder / "again.txt"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const auto again = runProgram(ZELNOR_CLI_PATH, arguments);
        ASSERT_EQ(again.exitStatus, 0) << again.standardError;
        // These runs read the same copy as the first one, so the bytes are compared unsorted and
        // the order of the records counts too. The third set also shows that a run with one job
        // gives what the default number of jobs gives.
        EXPECT_EQ(readFile(folder / "again.txt"), readFile(folder / "before.txt"));
    }
}
