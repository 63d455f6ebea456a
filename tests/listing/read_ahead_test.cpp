// The text listing with workers reading ahead writes what the listing without them writes, byte for
// byte, says what it says in the same order, and stops at the same error with the same records
// written before it; and the read-ahead window bounds what it holds.
#include "listing/make_text_list.h"
#include "listing/read_ahead.h"
#include "tests/support/error_of.h"
#include "tests/support/recording_feedback.h"
#include "tests/support/temporary_folder.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace zelnor::listing;
using zelnor::test::errorOf;
using zelnor::test::readFile;
using zelnor::test::RecordingFeedback;
using zelnor::test::TemporaryFolder;

namespace {

struct Listing {
    TextListResult result;
    RecordingFeedback feedback;
    std::string output;
};

// How a run reads and writes the forms, beside its number of jobs.
struct ListingOptions {
    const char* name = "the byte listing";
    zelnor::forms::FormReading reading{};
    RecordFormat format = RecordFormat::Tilde;
    bool keepGoing = false;
};

Listing listWithJobs(const TemporaryFolder& folder, unsigned jobs, const ListingOptions& options = {}) {
    Listing listing;
    TextListState state;
    TextListInputs inputs{folder / "forms", folder / "out.txt", true, options.reading, jobs};
    inputs.format = options.format;
    inputs.keepGoing = options.keepGoing;
    listing.result = MakeTextList(inputs, state, listing.feedback);
    listing.output = readFile(folder / "out.txt");
    return listing;
}

// Everything a run shows, in one text, so that a difference shows where it lies.
std::string describe(const Listing& listing) {
    std::ostringstream text;
    text << "finished=" << listing.result.finished << " total=" << listing.result.total
         << " files=" << listing.result.fileCount << " error=" << listing.result.error.value_or("-")
         << " repaints=" << listing.feedback.repaints << "\n";
    for (const auto& status : listing.feedback.statuses)
        text << "status " << status << "\n";
    for (const auto& message : listing.feedback.messages)
        text << "message " << message << "\n";
    for (const bool busy : listing.feedback.busyChanges)
        text << "busy " << busy << "\n";
    return text.str() + listing.output;
}

void expectSameWithEveryJobCount(const TemporaryFolder& folder, const std::string& what,
                                 const ListingOptions& options = {}) {
    const std::string alone = describe(listWithJobs(folder, 1, options));
    for (const unsigned jobs : {2u, 3u, 8u})
        ASSERT_EQ(describe(listWithJobs(folder, jobs, options)), alone)
            << what << ", " << options.name << ", " << jobs << " jobs";
}

// The listings that decode their forms, or resolve .frx texts: the workers read and decide them.
zelnor::forms::FormReading readingOf(bool utf8, bool resolveFrx, std::optional<std::string> encoding = {}) {
    zelnor::forms::FormReading reading;
    reading.utf8 = utf8;
    reading.resolveFrx = resolveFrx;
    reading.encoding = std::move(encoding);
    return reading;
}

const ListingOptions kDecodedListings[] = {
    {"--utf8", readingOf(true, false)},
    {"--frx", readingOf(false, true)},
    {"--utf8 --frx", readingOf(true, true)},
    {"--utf8 --encoding CP1251", readingOf(true, false, "CP1251")},
    {"csv", {}, RecordFormat::Csv},
    {"jsonl", {}, RecordFormat::Jsonl},
    {"csv --keep-going", {}, RecordFormat::Csv, true},
    {"jsonl --frx", readingOf(false, true), RecordFormat::Jsonl},
    {"--utf8 --frx --keep-going", readingOf(true, true), RecordFormat::Tilde, true},
    {"--utf8 --keep-going", readingOf(true, false), RecordFormat::Tilde, true},
};

// The listings whose records the workers form from the forms' bytes or their decoded lines, in
// each format: what a file carries into the next, and the skip of a record equal to the one
// written last, which compares tilde records whatever the format.
const ListingOptions kRecordFormatListings[] = {
    {},
    {"csv", {}, RecordFormat::Csv},
    {"jsonl", {}, RecordFormat::Jsonl},
    {"jsonl --keep-going", {}, RecordFormat::Jsonl, true},
};

// Form files made of pieces chosen to stress what the scan carries from one file into the next.
class TreeMaker {
public:
    explicit TreeMaker(std::uint32_t seed) : m_random(seed) {}

    std::string formFile() {
        std::string text;
        const auto choice = below(100);
        if (choice < 4)
            return ""; // empty: an error at its first line
        if (choice < 8)
            return "End\r\n"; // no block at all
        if (below(3) == 0)
            text += "VERSION 5.00\r\n";
        if (below(12) == 0)
            text += pick({"   Caption         =   \"before\"\r\n", "   Index = 7\r\n",
                          "   Tag = \"x end y\"\r\n", "   ToolTipText = \"tip\"\r\n"});
        const auto form = below(10);
        if (form < 6)
            text += "Begin VB.Form frm" + name() + " \r\n";
        else if (form < 8)
            text += "Begin VB.MDIForm " + name() + "\r\n"; // no form name of its own
        for (auto controls = below(6); controls > 0; --controls)
            text += control();
        const auto ending = below(30);
        if (ending == 0)
            return text; // no end line: an error at the end
        if (ending == 1)
            text += "   Begin VB.Label\r\n"; // no space after the dot: an error
        if (ending == 2)
            text += "   MaxCols = abc\r\n";
        text += "End\r\nAttribute VB_Name = \"x\"\r\n";
        return text;
    }

private:
    std::uint32_t below(std::uint32_t bound) { return m_random() % bound; }
    std::string pick(std::initializer_list<const char*> items) {
        return *(items.begin() + below(static_cast<std::uint32_t>(items.size())));
    }
    // Few names, so that records repeat across files.
    std::string name() { return pick({"Main", "Main", "Other", "FrmX", "Main  "}); }

    std::string control() {
        std::string text =
            "   Begin VB." + pick({"Label", "CommandButton"}) + " " + pick({"A", "B", "A"}) + "\r\n";
        if (below(3) == 0)
            text += "      Caption         =   \"" +
                    pick({"OK", "Go to the end of it", "Click to begin now"}) + "\"\r\n";
        if (below(4) == 0)
            text += "      Index           =   " + std::to_string(below(3)) + "\r\n";
        if (below(5) == 0)
            text += "      ToolTipText     =   \"" + pick({"tip", "the end of it"}) + "\"\r\n";
        if (below(6) == 0) {
            text += "      NumberColumns   =   " + std::to_string(below(3)) + "\r\n";
            text += "      ColHeading(1)   =   \"Name\"\r\n";
        }
        if (below(5) == 0)
            text += "      BeginProperty Font\r\n         Name = \"Arial\"\r\n      EndProperty\r\n";
        return text + pick({"   End\r\n", "   End\r\n", "   End \r\n"});
    }

    std::mt19937 m_random;
};

// `text` (ASCII) stored as UTF-16 with its byte order mark.
std::string utf16(const std::string& text) {
    std::string bytes = "\xFF\xFE";
    for (const char c : text) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

} // namespace

// Trees of a few dozen files in a few folders: forms without a form block, files the same as the
// one before (their first record a duplicate of the last one written), block ends that write at
// once, properties before the first block, empty files and errors in the middle of the tree.
TEST(ReadAhead, ListsGeneratedTreesExactlyAsTheListingInOrder) {
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        TreeMaker maker(seed);
        TemporaryFolder folder;
        std::mt19937 random(seed);
        const auto files = 2 + random() % 40;
        std::string previous;
        for (std::uint32_t file = 0; file < files; ++file) {
            std::string text = random() % 4 == 0 ? previous : maker.formFile();
            folder.write("forms/" + std::to_string(random() % 4) + "/F" + std::to_string(file) + ".frm",
                         text);
            previous = text;
        }
        for (const auto& options : kRecordFormatListings)
            expectSameWithEveryJobCount(folder, "seed " + std::to_string(seed), options);
    }
}

// The cases one at a time, each between two ordinary forms.
TEST(ReadAhead, ListsEachCarriedStateCaseExactly) {
    const std::string form = "Begin VB.Form frmMain\r\n   Begin VB.Label A\r\n   End\r\nEnd\r\n";
    const std::string onlyForm = "Begin VB.Form frmMain\r\nEnd\r\n";
    const std::string blockEndForm = "Begin VB.Form frmMain\r\n   Tag = \"the end of it\"\r\nEnd\r\n";
    // The tilde record writes an empty caption as "None": written at a block end, the same record as
    // the next file's form record, which the record formats write otherwise.
    const std::string captionNone =
        "Begin VB.Form frmMain\r\n   Caption = \"None\"\r\n   Tag = \"the end of it\"\r\nEnd\r\n";
    // Texts the record formats quote or escape.
    const std::string quoted =
        "Begin VB.Form frmMain\r\n   Begin VB.Label A\r\n      Caption = \"a, \"\"b\"\" ~\"\r\n"
        "      ToolTipText = \" \\ tab\t\"\r\n   End\r\nEnd\r\n";
    // Code that would list controls, and end the scan with errors, were it scanned.
    std::string longCode = "Attribute VB_Name = \"frmMain\"\r\n";
    while (longCode.size() < 200000)
        longCode += "Begin VB.Label\r\n   Caption = \"code\"\r\n   NumberColumns = x\r\nEnd\r\n' Tag = 1\r\n";
    // Controls, list columns among them, past the first 64 KiB.
    std::string manyLabels = "Begin VB.Form frmMany\r\n";
    for (int label = 0; manyLabels.size() < 150000; ++label)
        manyLabels += "   Begin MSComctlLib.ListView L" + std::to_string(label) +
                      "\r\n      NumberColumns = 2\r\n      ColHeading(1) = \"One\"\r\n   End\r\n";
    manyLabels += "End\r\n";
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
        {"a form without a form block",
         {form, "Begin VB.UserControl U\r\n   Begin VB.Label A\r\n   End\r\nEnd\r\n"}},
        {"a duplicate record across the boundary", {onlyForm, onlyForm, onlyForm}},
        {"a duplicate only by its caption's stand-in", {captionNone, form, captionNone, form}},
        {"a duplicate of quoted texts", {quoted, quoted, onlyForm, quoted}},
        {"a duplicate written at a block end", {blockEndForm, blockEndForm, form}},
        {"a property before the first block",
         {form, "   Caption = \"late\"\r\nBegin VB.Form frmMain\r\nEnd\r\n"}},
        {"an empty file in the middle", {form, "", form}},
        {"an error in the middle", {form, "Begin VB.Form frmMain\r\n   Begin VB.Label\r\nEnd\r\n", form}},
        {"a file without an end line", {form, "Begin VB.Form frmMain\r\n", form}},
        {"a file with no block", {form, "End\r\n", form}},
        {"a form stored as UTF-16, decoded in order", {form, utf16(blockEndForm), form}},
        // A worker reads a form in steps and stops at its end line: what follows it is never read,
        // however much of it there is and whatever it holds, by either run.
        {"code after the end line", {form, form + longCode, form}},
        {"a duplicate written at a block end, code after it",
         {blockEndForm, blockEndForm + longCode, form + longCode}},
        {"no end line before a long code section", {form, "Begin VB.Form frmMain\r\n" + longCode, form}},
        {"a description longer than a step", {form, manyLabels + longCode, form}},
    };
    for (const auto& [what, texts] : cases) {
        TemporaryFolder folder;
        // One folder a file, so that the walk's order is the folders' order whatever it is.
        for (std::size_t file = 0; file < texts.size(); ++file)
            folder.write("forms/" + std::to_string(file) + "/F.frm", texts[file]);
        for (const auto& options : kRecordFormatListings)
            expectSameWithEveryJobCount(folder, what, options);
    }
}

// `count` times the text "Привет " in Windows-1251.
std::string cyrillic(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "\xCF\xF0\xE8\xE2\xE5\xF2 ";
    return text;
}

// "я" in Windows-1251, which the detector alone reads as a Latin "ÿ".
const std::string kYa = "\xFF";

std::string formCaptioned(const std::string& name, const std::string& caption, const std::string& font = "") {
    return "VERSION 5.00\r\nBegin VB.Form frm" + name + "\r\n   Caption = \"" + caption + "\"\r\n" + font +
           "   Begin VB.Label L\r\n      Caption = \"" + caption + "\"\r\n   End\r\nEnd\r\n" +
           "Attribute VB_Name = \"frm" + name + "\"\r\n";
}

// The decoded listings in parallel say what they say in order: each form's page (its fonts', its
// folder's, the folder above's), the .frx warnings, and the errors, interleaved with the busy
// lines as the listing in order interleaves them.
TEST(ReadAhead, ListsDecodedFormsExactlyAsTheListingInOrder) {
    const std::string plain = "Begin VB.Form frmPlain\r\n   Begin VB.Label A\r\n   End\r\nEnd\r\n";
    const std::string arabicFont =
        "   BeginProperty Font\r\n      Name = \"Tahoma\"\r\n      Charset = 178\r\n"
        "   EndProperty\r\n";
    const std::string chineseFont = "   BeginProperty Font\r\n      Charset = 134\r\n   EndProperty\r\n";
    struct TreeCase {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        // What the --utf8 listing in order says of the case's form, so that the case is what it
        // says it is.
        const char* status = "";
    };
    const std::vector<TreeCase> cases{
        {"a folder whose evidence decides a short form",
         {{"0/Long1.frm", formCaptioned("Long1", cyrillic(12))},
          {"0/Long2.frm", formCaptioned("Long2", cyrillic(12))},
          {"0/Short.frm", formCaptioned("Short", kYa)},
          {"1/Plain.frm", plain}},
         "Short.frm: CP1251, from the detector's reading of the forms in its folder"},
        {"a lone short form decided by the folder above",
         {{"2/Big.frm", formCaptioned("Big", cyrillic(20))},
          {"2/sub/Lone.frm", formCaptioned("Lone", kYa)},
          {"3/Plain.frm", plain}},
         "Lone.frm: CP1251, from the detector's reading of the forms in its folder"},
        {"a form whose page its fonts decide",
         {{"0/Plain.frm", plain},
          {"1/Arabic.frm", formCaptioned("Arabic", "\xE3\xD1\xCD\xC8\xC7", arabicFont)},
          {"2/Plain.frm", plain}},
         "Arabic.frm: CP1256, from the fonts' character set"},
        {"UTF-8, UTF-16 and an undecodable page side by side",
         {{"0/Utf8.frm", formCaptioned("Utf8", "\xD0\x9F\xD1\x80\xD0\xB8")},
          {"1/Wide.frm", utf16(plain)},
          {"2/Odd.frm", formCaptioned("Odd", "\x81\x8D\x8F\x90\x9D")},
          {"3/Plain.frm", plain}}},
        {".frx texts, found and missing",
         {{"0/F.frm", "Begin VB.Form frmF\r\n   Caption = \"F.frx\":0000\r\n"
                      "   Begin VB.Label A\r\n      Caption = \"Missing.frx\":0000\r\n   End\r\nEnd\r\n"},
          {"0/F.frx", std::string("\x05"
                                  "Hi\xCF\r\n",
                                  6)},
          {"1/G.frm", "Begin VB.Form frmG\r\n   Caption = \"G.frx\":0010\r\nEnd\r\n"},
          {"1/G.frx", "short"},
          {"2/Plain.frm", plain}}},
        {"an error in the middle",
         {{"0/Plain.frm", plain},
          {"1/Bad.frm", "Begin VB.Form frmBad\r\n   Caption = \"\xCF\xF0\"\r\n   Begin VB.Label\r\nEnd\r\n"},
          {"2/Plain.frm", plain}}},
        {"code after the end line whose bytes are invalid in the form's page",
         {{"0/Plain.frm", plain},
          {"1/Chinese.frm", formCaptioned("Chinese", "\xC4\xE3\xBA\xC3", chineseFont) +
                                "Private Sub A()\r\n  s = \"\x81\r\n\xFF\xFF\"\r\nEnd Sub\r\n\x81"},
          {"2/Plain.frm", plain}},
         "Chinese.frm: CP936, from the fonts' character set"},
        {"a description that never ends",
         {{"0/Plain.frm", plain},
          {"1/Open.frm",
           "Begin VB.Form frmOpen\r\n   Caption = \"" + cyrillic(12) + "\"\r\n   Begin VB.Label\r\n"},
          {"2/Plain.frm", plain}},
         "Open.frm: CP1251, from the detector's reading of its texts"},
        {"an attribute line before the end line, so that the scan reads past the description",
         {{"0/Plain.frm", plain},
          {"1/Early.frm",
           "Begin VB.Form frmEarly\r\nAttribute X = 1\r\n   Begin VB.Label L\r\n      Caption = \"" +
               cyrillic(12) + "\"\r\n   End\r\nEnd\r\n"},
          {"2/Plain.frm", plain}},
         "Early.frm: CP1252, plain ASCII"},
    };
    for (const auto& c : cases) {
        TemporaryFolder folder;
        for (const auto& [name, text] : c.files)
            folder.write("forms/" + name, text);
        const Listing inOrder = listWithJobs(folder, 1, kDecodedListings[0]);
        EXPECT_NE(describe(inOrder).find(c.status), std::string::npos) << c.what << "\n" << describe(inOrder);
        for (const auto& options : kDecodedListings)
            expectSameWithEveryJobCount(folder, c.what, options);
    }
}

// A worker decides and decodes a form as the writer would have: the lines come in UTF-8, with the
// status text that tells the form's page, and the scan is left to the writer.
TEST(ReadAhead, WorkersDecodeTheFormsOfADecodedListing) {
    TemporaryFolder folder;
    const std::string paths[] = {folder.write("A.frm", formCaptioned("A", cyrillic(12))),
                                 folder.write("B.frm", formCaptioned("B", "plain"))};
    zelnor::forms::FolderDetections folders(folder.path().string());
    ReadAhead readAhead(paths, 2, ReadAheadLimits{}, ReadAheadDecoding{readingOf(true, false), &folders});
    ASSERT_GT(readAhead.threads(), 0u);
    auto& first = readAhead.take();
    ASSERT_TRUE(first.reader);
    EXPECT_FALSE(first.alone);
    EXPECT_EQ(first.announcement.value_or(""),
              paths[0] + ": CP1251, from the detector's reading of its texts");
    EXPECT_EQ(first.textsEncoding.value_or(""), "CP1251");
    first.reader->readLine();
    first.reader->readLine();
    EXPECT_EQ(first.reader->readLine(),
              "   Caption = \"\u041f\u0440\u0438\u0432\u0435\u0442 \u041f\u0440\u0438\u0432\u0435\u0442 "
              "\u041f\u0440\u0438\u0432\u0435\u0442 \u041f\u0440\u0438\u0432\u0435\u0442 "
              "\u041f\u0440\u0438\u0432\u0435\u0442 \u041f\u0440\u0438\u0432\u0435\u0442 "
              "\u041f\u0440\u0438\u0432\u0435\u0442 \u041f\u0440\u0438\u0432\u0435\u0442 "
              "\u041f\u0440\u0438\u0432\u0435\u0442 \u041f\u0440\u0438\u0432\u0435\u0442 "
              "\u041f\u0440\u0438\u0432\u0435\u0442 \u041f\u0440\u0438\u0432\u0435\u0442 \"");
    auto& second = readAhead.take();
    ASSERT_TRUE(second.reader);
    EXPECT_EQ(second.announcement.value_or(""), paths[1] + ": CP1252, plain ASCII");
}

// A decoding worker counts the file it reads and the room its conversion takes before it allocates
// them, so that what the workers hold stays within the window but for the file the writer holds
// and the one it waits for, whatever the forms' sizes; and a window smaller than one form still lets every
// form through, one at a time. The writer takes each form late, so that the workers stand at the window's
// edge again and again.
TEST(ReadAhead, DecodingWorkersHoldNoMoreThanTheWindow) {
    TemporaryFolder folder;
    std::vector<std::string> paths;
    std::size_t smallest = SIZE_MAX;
    std::size_t largest = 0;
    for (int file = 0; file < 30; ++file) {
        const std::string text = formCaptioned("F" + std::to_string(file), cyrillic(20 + file * 37));
        smallest = std::min(smallest, text.size());
        largest = std::max(largest, text.size());
        paths.push_back(folder.write("F" + std::to_string(file) + ".frm", text));
    }
    // What a worker counts for a form of `size` bytes while it converts it: the bytes read whole
    // (one more, to see the end) and the conversion's room.
    const auto working = [](std::size_t size) { return size + 1 + kDecodingRoom * size + kDecodingSlack; };
    struct WindowCase {
        const char* name;
        std::size_t bytes;
    };
    const WindowCase cases[] = {
        {"a window of a few forms", 3 * working(largest)},
        {"a window smaller than any form", working(smallest) / 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zelnor::forms::FolderDetections folders(folder.path().string());
        ReadAhead readAhead(paths, 8, ReadAheadLimits{256, c.bytes, 1u << 20},
                            ReadAheadDecoding{readingOf(true, false), &folders});
        ASSERT_GT(readAhead.threads(), 0u);
        for (std::size_t file = 0; file < paths.size(); ++file) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const auto& taken = readAhead.take();
            ASSERT_TRUE(taken.reader) << file;
            EXPECT_EQ(taken.announcement.value_or(""),
                      paths[file] + ": CP1251, from the detector's reading of its texts");
        }
        // Past the limit: the form the writer holds, and the one it waits for.
        EXPECT_LE(readAhead.peakBytes(), c.bytes + 2 * working(largest));
        EXPECT_GE(readAhead.peakBytes(), std::min(c.bytes, working(smallest)));
    }
}

// The generated trees, decoded and written in the record formats.
TEST(ReadAhead, ListsGeneratedTreesDecodedExactlyAsTheListingInOrder) {
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        TreeMaker maker(seed);
        TemporaryFolder folder;
        std::mt19937 random(seed);
        const auto files = 2 + random() % 30;
        for (std::uint32_t file = 0; file < files; ++file) {
            std::string text = maker.formFile();
            // Some captions in Windows-1251, more or less than the detector is sure of alone.
            if (random() % 3 == 0)
                text = formCaptioned("C", cyrillic(static_cast<int>(random() % 14))) + text;
            folder.write("forms/" + std::to_string(random() % 4) + "/F" + std::to_string(file) + ".frm",
                         text);
        }
        for (const auto& options : kDecodedListings)
            expectSameWithEveryJobCount(folder, "seed " + std::to_string(seed), options);
    }
}

// Forms reached through links are read ahead as the files they lead to; a link that leads nowhere
// stops both runs at the same place.
TEST(ReadAhead, ListsLinkedFormsExactly) {
    TemporaryFolder folder;
    folder.write("forms/0/F.frm", "Begin VB.Form frmMain\r\n   Begin VB.Label A\r\n   End\r\nEnd\r\n");
    folder.write("forms/2/F.frm", "Begin VB.Form frmOther\r\n   Begin VB.Label B\r\n   End\r\nEnd\r\n");
    std::filesystem::create_directories(folder.path() / "forms/1");
    std::filesystem::create_symlink("../0/F.frm", folder.path() / "forms/1/Linked.frm");
    expectSameWithEveryJobCount(folder, "a linked form");
    std::filesystem::create_directories(folder.path() / "forms/3");
    std::filesystem::create_symlink("../missing.frm", folder.path() / "forms/3/Dangling.frm");
    folder.write("forms/4/F.frm", "Begin VB.Form frmLast\r\nEnd\r\n");
    const Listing dangling = listWithJobs(folder, 1);
    EXPECT_NE(dangling.result.error.value_or("").find("Error 53"), std::string::npos)
        << dangling.result.error.value_or("-");
    expectSameWithEveryJobCount(folder, "a dangling link");
}

// A file larger than a worker reads whole is read in order by the writer, between the others.
TEST(ReadAhead, ReadsAFileTooLargeToReadAheadInOrder) {
    TemporaryFolder folder;
    std::string large = "Begin VB.Form frmLarge\r\n";
    while (large.size() <= ReadAheadLimits{}.largestFile)
        large += "   Begin VB.Label A" + std::to_string(large.size() % 9) +
                 "\r\n      Caption = \"x\"\r\n   End\r\n";
    large += "End\r\n";
    for (int file = 0; file < 5; ++file)
        folder.write("forms/F" + std::to_string(file) + ".frm",
                     file == 2 ? large
                               : "Begin VB.Form frmSmall\r\n   Begin VB.Label B\r\n   End\r\nEnd\r\n");
    expectSameWithEveryJobCount(folder, "a large file");
}

// The workers begin no file past the window of files, nor past its bytes but the one the writer
// waits for, and every file comes out in order, holding only what the writer still needs.
TEST(ReadAhead, TheWindowBoundsWhatIsHeld) {
    TemporaryFolder folder;
    std::vector<std::string> paths;
    for (int file = 0; file < 60; ++file) {
        const std::string name = std::to_string(file);
        paths.push_back(
            folder.write("F" + name + ".frm",
                         "Begin VB.Form frm" + name + "\r\n   Begin VB.Label L\r\n   End\r\nEnd\r\n"));
    }
    paths.push_back(folder / "missing.frm");
    const ReadAheadLimits limits{4, 100, 1000};
    ReadAhead readAhead(paths, 3, limits);
    ASSERT_GT(readAhead.threads(), 0u);
    std::size_t largest = 0;
    for (std::size_t file = 0; file + 1 < paths.size(); ++file) {
        auto& taken = readAhead.take();
        ASSERT_TRUE(taken.alone) << file;
        EXPECT_FALSE(taken.reader) << "a scan that is taken as it is needs no bytes kept";
        EXPECT_EQ(taken.identity, zelnor::base::identityOf(paths[file])) << file;
        largest = std::max(largest, taken.alone->records.size());
    }
    EXPECT_FALSE(readAhead.take().reader) << "a file that cannot be opened is left to the writer";
    // Past the bytes, each worker can have begun one file more.
    EXPECT_LE(readAhead.peakBytes(), limits.bytes + 3 * largest);
    EXPECT_GT(readAhead.peakBytes(), 0u);
}

// The window is filled exactly to its limits and never past them: as many files as it holds, and
// files begun while the bytes in flight stay below the limit, none once they reach it. The writer
// takes each file late, so that the workers stand at the window's edge again and again.
TEST(ReadAhead, TheWindowFillsToItsLimitsAndNoFurther) {
    TemporaryFolder folder;
    std::vector<std::string> paths;
    const std::string form = "Begin VB.Form frmSame\r\n   Begin VB.Label L\r\n   End\r\nEnd\r\n";
    for (int file = 0; file < 20; ++file)
        paths.push_back(folder.write("F" + std::to_string(file) + ".frm", form));
    // What one file holds in flight: the records of its scan alone, no bytes kept.
    std::size_t recordBytes = 0;
    {
        ReadAhead one(std::span<const std::string>(paths).first(1), 1, ReadAheadLimits{});
        ASSERT_GT(one.threads(), 0u);
        auto& taken = one.take();
        ASSERT_TRUE(taken.alone);
        ASSERT_FALSE(taken.reader);
        recordBytes = taken.alone->records.size();
    }
    ASSERT_GT(recordBytes, 1u);

    struct WindowCase {
        const char* name;
        unsigned workers;
        std::size_t files;
        std::size_t bytes;
        std::size_t peakFiles;
    };
    const WindowCase cases[] = {
        {"the window of files full", 3, 4, 1u << 20, 4},
        // One worker, so that no two claims can both pass the bytes at once.
        {"the bytes exactly at the limit", 1, 100, 2 * recordBytes, 2},
        {"the bytes one below the limit", 1, 100, 2 * recordBytes + 1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReadAhead readAhead(paths, c.workers, ReadAheadLimits{c.files, c.bytes, 1000});
        ASSERT_GT(readAhead.threads(), 0u);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (readAhead.peakFiles() < c.peakFiles && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (std::size_t file = 0; file < paths.size(); ++file) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ASSERT_TRUE(readAhead.take().alone) << file;
        }
        EXPECT_EQ(readAhead.peakFiles(), c.peakFiles);
        if (c.workers == 1) {
            EXPECT_EQ(readAhead.peakBytes(), c.peakFiles * recordBytes);
        }
    }
}

// What one file holds in flight: the records of its scan alone (no bytes kept for such a form).
std::size_t recordBytesOf(const std::string& path) {
    const std::string paths[] = {path};
    ReadAhead one(paths, 1, ReadAheadLimits{});
    EXPECT_GT(one.threads(), 0u);
    auto& taken = one.take();
    EXPECT_TRUE(taken.alone);
    EXPECT_FALSE(taken.reader);
    return taken.alone ? taken.alone->records.size() : 0;
}

std::string formOfLabels(int labels) {
    std::string text = "Begin VB.Form frmLabels\r\n";
    for (int label = 0; label < labels; ++label)
        text += "   Begin VB.Label L" + std::to_string(label) + "\r\n   End\r\n";
    return text + "End\r\n";
}

// Each file of the window is made only once the file a window before it has been released: the
// files are written one at a time, each just before the window may reach it, so that a worker
// going one file too far finds none to read. The file the writer holds counts, as it is still
// in memory.
TEST(ReadAhead, NoFileIsBegunPastTheWindowOfFiles) {
    constexpr std::size_t kWindow = 3;
    constexpr std::size_t kFiles = 30;
    TemporaryFolder folder;
    std::vector<std::string> paths;
    for (std::size_t file = 0; file < kFiles; ++file)
        paths.push_back(folder / ("F" + std::to_string(file) + ".frm"));
    const auto make = [&](std::size_t file) {
        if (file < kFiles)
            folder.write("F" + std::to_string(file) + ".frm", formOfLabels(1));
    };
    for (std::size_t file = 0; file < kWindow; ++file)
        make(file);
    ReadAhead readAhead(paths, 4, ReadAheadLimits{kWindow, 1u << 20, 1000});
    ASSERT_GT(readAhead.threads(), 0u);
    for (std::size_t file = 0; file < kFiles; ++file) {
        ASSERT_TRUE(readAhead.take().alone) << "file " << file << " was begun before it was written";
        // Time for a worker that may go one file too far to do so.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Free to begin once this file is released, at the next take.
        make(file + kWindow);
    }
    EXPECT_EQ(readAhead.peakFiles(), kWindow);
}

// A worker stopped by the bytes goes on once they have fallen to half the window, even while more
// than half the window's files are still in flight.
TEST(ReadAhead, WorkersStoppedByTheBytesGoOnOnceTheBytesHalve) {
    TemporaryFolder folder;
    std::vector<std::string> paths{folder.write("Large.frm", formOfLabels(40))};
    for (int file = 1; file < 12; ++file)
        paths.push_back(folder.write("F" + std::to_string(file) + ".frm", formOfLabels(1)));
    const std::size_t large = recordBytesOf(paths[0]);
    const std::size_t small = recordBytesOf(paths[1]);
    ASSERT_GT(large, 12 * small);
    // The large file and six small ones fill the bytes, seven of ten files.
    const ReadAheadLimits limits{10, large + 6 * small, 1u << 20};
    ReadAhead readAhead(paths, 1, limits);
    ASSERT_GT(readAhead.threads(), 0u);
    const auto waitForPeak = [&](std::size_t files) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (readAhead.peakFiles() < files && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // What the worker would do beyond it.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    waitForPeak(7);
    ASSERT_EQ(readAhead.peakFiles(), 7u);
    EXPECT_EQ(readAhead.peakBytes(), limits.bytes);
    ASSERT_TRUE(readAhead.take().alone);
    ASSERT_TRUE(readAhead.take().alone);
    // The large file is released: six small files left, more than half the window, but a sixth of
    // its bytes. The worker fills the window of files.
    waitForPeak(10);
    EXPECT_EQ(readAhead.peakFiles(), 10u);
    for (std::size_t file = 2; file < paths.size(); ++file)
        ASSERT_TRUE(readAhead.take().alone) << file;
}

// A window without room for a file could never let the writer have one.
TEST(ReadAhead, RefusesAWindowOfNothing) {
    TemporaryFolder folder;
    const std::string paths[] = {folder.write("F.frm", formOfLabels(1)),
                                 folder.write("G.frm", formOfLabels(1))};
    for (const auto& limits : {ReadAheadLimits{0, 1000, 1000}, ReadAheadLimits{4, 0, 1000}})
        EXPECT_EQ(errorOf([&] { ReadAhead readAhead(paths, 2, limits); }), 5)
            << limits.files << " files, " << limits.bytes << " bytes";
}

// The workers open the files they begin, and ask for the first bytes of those further on, without
// ever waiting: a FIFO that took a form's name, which nothing writes, is left to the writer, and
// the forms around it are read ahead.
TEST(ReadAhead, AFifoAmongTheFormsStallsNoWorker) {
    TemporaryFolder folder;
    std::vector<std::string> paths;
    for (int file = 0; file < 12; ++file) {
        const std::string name = "F" + std::to_string(file) + ".frm";
        if (file == 3) {
            paths.push_back(folder / name);
            ASSERT_EQ(::mkfifo(paths.back().c_str(), 0600), 0);
        } else {
            paths.push_back(folder.write(name, formOfLabels(2)));
        }
    }
    ReadAhead readAhead(paths, 4, ReadAheadLimits{});
    ASSERT_GT(readAhead.threads(), 0u);
    for (std::size_t file = 0; file < paths.size(); ++file) {
        auto& taken = readAhead.take();
        if (file == 3) {
            EXPECT_FALSE(taken.alone);
            EXPECT_FALSE(taken.reader);
        } else {
            EXPECT_TRUE(taken.alone) << file;
        }
    }
}

// The records of one file's scan alone, with its path given at once.
std::string recordsOf(const std::string& path) {
    const std::string paths[] = {path};
    ReadAhead one(paths, 1, ReadAheadLimits{});
    auto& taken = one.take();
    return taken.alone ? taken.alone->records : std::string();
}

// Paths still to come: the workers begin each as it is added, wait while none is there to begin,
// and end once the paths end. Every file is the scan of its own path, in the order added, also
// when the writer takes files while paths are still being added, and when no path comes at all.
TEST(ReadAhead, ReadsPathsAsTheyAreAdded) {
    TemporaryFolder folder;
    std::vector<std::string> paths;
    for (int file = 0; file < 40; ++file)
        paths.push_back(folder.write("F" + std::to_string(file) + ".frm", formOfLabels(1 + file % 5)));
    for (const unsigned workers : {1u, 3u, 8u}) {
        SCOPED_TRACE(workers);
        ReadAhead readAhead(workers, ReadAheadLimits{4, 1u << 20, 1u << 20});
        ASSERT_GT(readAhead.threads(), 0u);
        std::size_t taken = 0;
        for (std::size_t file = 0; file < paths.size(); ++file) {
            readAhead.addPath(paths[file]);
            // The workers wait for the next path from time to time, and the writer takes files
            // before the last one was added.
            if (file % 7 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (file % 3 == 2) {
                auto& ready = readAhead.take();
                ASSERT_TRUE(ready.alone) << taken;
                EXPECT_EQ(ready.alone->records, recordsOf(paths[taken])) << taken;
                ++taken;
            }
        }
        readAhead.endOfPaths();
        for (; taken < paths.size(); ++taken) {
            auto& ready = readAhead.take();
            ASSERT_TRUE(ready.alone) << taken;
            EXPECT_EQ(ready.alone->records, recordsOf(paths[taken])) << taken;
        }
    }
    // No path at all: the workers end with the paths, and the read-ahead with them.
    ReadAhead none(4, ReadAheadLimits{});
    none.endOfPaths();
}
