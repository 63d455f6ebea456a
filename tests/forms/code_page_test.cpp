/*
 * Tests how a form file's bytes become text: reading the file, choosing its code page, cutting it
 * into lines and decoding them, and also telling which lines and values point to texts stored in a
 * .frx file. decideCodePage takes the bytes, a page the caller may give and a FolderDetections,
 * which judges by the forms in a folder; scannedBytes then yields the bytes without their mark and
 * names their encoding, and a Decoder for it makes the text. FolderDetections keeps what it has
 * read, so tests that need a new reading make a new object.
 */
#include "base/run_error.h"
#include "base/unicode.h"
#include "forms/code_page.h"
#include "forms/decoder.h"
#include "forms/form_file.h"
#include "forms/frx_text.h"
#include "forms/line_reader.h"
#include "tests/support/code_page_cases.h"
#include "tests/support/temporary_folder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using zelnor::base::RunError;
using zelnor::forms::CodePage;
using zelnor::forms::decideCodePage;
using zelnor::forms::Decoder;
using zelnor::forms::FolderDetections;
using zelnor::forms::LineReader;
using zelnor::forms::parseFrxReference;
using zelnor::forms::readFormFile;
using zelnor::forms::scanDescription;
using zelnor::forms::scannedBytes;
using zelnor::test::codePageCases;
using zelnor::test::TemporaryFolder;

namespace {

// The value of the first caption line of UTF-8 form text, without its quotes.
std::string firstCaption(const std::string& text) {
    const auto line = text.find("Caption");
    const auto open = text.find('"', line);
    // The closing quote is the one right before the line end, so a quote inside the caption does
    // not cut it short. The text must hold a caption line in this shape.
    const auto close = text.find("\"\r\n", open + 1);
    return text.substr(open + 1, close - open - 1);
}

std::vector<std::string> readAll(LineReader& reader) {
    std::vector<std::string> lines;
    // readLine throws once no line is left, so atEnd is asked first.
    while (!reader.atEnd())
        lines.emplace_back(reader.readLine());
    return lines;
}

} // namespace

TEST(CodePage, EachRuleOfTheOrderDecidesItsForm) {
    for (const auto& c : codePageCases()) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const std::string path = writeCase(folder, c);
        FolderDetections folders;
        std::string bytes = readFormFile(path);
        const CodePage codePage = decideCodePage(bytes, path, c.given, folders);
        EXPECT_EQ(codePage.encoding, c.encoding);
        EXPECT_EQ(codePage.reason, c.reason);
        EXPECT_EQ(codePage.describe(), c.encoding + ", " + c.reason);

        // bytes is moved from here, so the code page must be decided first.
        const auto scanned = scannedBytes(std::move(bytes), codePage);
        // The encoding comes from scanned, not from codePage: wide text has been turned into UTF-8
        // by then while its page still names the original, as the UTF-32 test at the end shows.
        const std::string text = Decoder(scanned.encoding).toUtf8(scanned.bytes);
        EXPECT_EQ(firstCaption(text), c.caption);
        // No byte order mark is left before the first line.
        EXPECT_TRUE(text.starts_with("VERSION 5.00\r\n")) << text.substr(0, 16);
    }
}

TEST(CodePage, TheDescriptionScanFindsItsEndItsNonAsciiBytesAndItsFontsPages) {
    struct Case {
        const char* name;
        std::string description;
        std::string rest; // from the first attribute line on
        std::size_t nonAscii;
        std::vector<std::string> pages;
    };
    const std::string head = "VERSION 5.00\r\nBegin VB.Form F\r\nEnd\r\n";
    const std::string code = "Attribute VB_Name = \"F\"\r\n";
    // A line starts after an LF, not after a CR. Blanks and tabs may come before the Attribute
    // keyword, which needs a space after it. In the case with bytes on both sides, two bytes and
    // one before the Attribute line make 3, and the two after it are not counted. In the fonts'
    // case 178 occurs twice and puts CP1256 first, 134 and 204 follow, and 136 stands after the
    // Attribute line and is left out.
    const std::vector<Case> cases = {
        {"an attribute line ends it", head, code, 0, {}},
        {"blanks before it and any case", head, " \t ATTRIBUTE x\r\n", 0, {}},
        {"the keyword followed by a tab", head + "Attribute\tx\r\n", "", 0, {}},
        {"the keyword within a line", head + "x Attribute x\r\n", "", 0, {}},
        {"the keyword after a CR", head + "\rAttribute x\r\n", "", 0, {}},
        {"the keyword cut by the end", head + "Attribute", "", 0, {}},
        {"the keyword first", "", code, 0, {}},
        {"no line end at all", "Caption = \"\xC4\xE3\"", "", 2, {}},
        {"non-ASCII bytes on both sides", "\xC4\xE3\r\n\xB0\n", code + "\xB1\xB2", 3, {}},
        {"the fonts' pages, most frequent first",
         head + "  Charset = 134\r\n\tCHARSET=178 \r\n charset =  178\r\nCharset = 204\r\n",
         code + "Charset = 136\r\n",
         0,
         {"CP1256", "CP936", "CP1251"}},
        {"character sets that name no script or no number",
         "Charset = 0\r\nCharset = 2550\r\nCharset = 1x\r\nCharset\r\nCharsets = 178\r\nCharset 178\r\n",
         "",
         0,
         {}},
        {"a Charset line that is no line's first word",
         "x Charset = 178\r\n\rCharset = 178\r\nCharset = 222",
         "",
         0,
         {"CP874"}},
    };
    // Each case again after a first line of every length, so that the keywords and the bytes
    // counted fall at every place of the blocks the scan reads, with that line's bytes ASCII or not.
    for (const auto& c : cases) {
        for (std::size_t length = 0; length <= 40; ++length) {
            for (const char filler : {'x', '\xE9'}) {
                SCOPED_TRACE(std::string(c.name) + ", a first line of " + std::to_string(length) +
                             (filler == 'x' ? " ASCII bytes" : " non-ASCII bytes"));
                const std::string description =
                    (length == 0 ? std::string() : std::string(length, filler) + "\n") + c.description;
                const std::string bytes = description + c.rest;
                const auto scan = scanDescription(bytes);
                EXPECT_EQ(scan.description, description);
                EXPECT_EQ(scan.description, zelnor::forms::descriptionOf(bytes));
                // A first line of 0xE9 bytes adds its length to the count: at length 5, a case of
                // 3 must give 8. The pages must not change with it.
                EXPECT_EQ(scan.nonAsciiBytes, c.nonAscii + (filler == 'x' ? 0 : length));
                EXPECT_EQ(scan.charsets.pages(), c.pages);
                EXPECT_EQ(scan.charsets.pages(), zelnor::forms::charsetPages(scan.description));
            }
        }
    }
}

TEST(CodePage, AFolderIsReadOnceAndOnlyItsFormFiles) {
    TemporaryFolder folder;
    const std::string gbk = "\xBF\xCD\xBB\xA7\xD7\xCA\xC1\xCF\xB9\xDC\xC0\xED";
    folder.write("Small.frm", zelnor::test::formWithCaption("\xBF\xCD"));
    // Text that is no form does not count, nor do the forms of the folders below.
    folder.write("notes.txt",
                 zelnor::test::formWithCaption("\xE4\xC7\xDD\xD0\xC9 \xC7\xE1\xC8\xED\xC7\xE4\xC7\xCA"));
    folder.write("sub/Deep.frm", zelnor::test::formWithCaption(gbk + gbk));
    FolderDetections folders;
    // Small.frm is the only form directly in the folder at this point, and one two-byte character
    // is too little to tell a code page from.
    EXPECT_EQ(folders.detectionBeside(folder / "Small.frm"), std::nullopt);
    folder.write("Other.frm", zelnor::test::formWithCaption(gbk + " " + gbk));
    // The folder's reading is kept for the forms read after the first.
    EXPECT_EQ(folders.detectionBeside(folder / "Small.frm"), std::nullopt);
    // An object that has read nothing yet sees Other.frm, which shows that the nullopt above came
    // from the kept reading. Forms written after the first question go unnoticed by the old
    // object.
    FolderDetections fresh;
    EXPECT_EQ(fresh.detectionBeside(folder / "Small.frm"), std::optional<std::string>("CP936"));
}

// A folder's sample let go to keep the samples within their bound is read again when a folder
// below needs it, and reads as it did: five folders of a whole sample each come between the
// folder and the form below it that has too little text of its own.
TEST(CodePage, AFolderSampleLetGoIsReadAgainTheSame) {
    TemporaryFolder folder;
    const std::string gbk = "\xBF\xCD\xBB\xA7\xD7\xCA\xC1\xCF\xB9\xDC\xC0\xED";
    folder.write("top/Form.frm", zelnor::test::formWithCaption(gbk + " " + gbk + " " + gbk));
    folder.write("top/sub/Short.frm", zelnor::test::formWithCaption("\xBF\xCD"));
    std::string line = "   Tag = \"";
    for (int i = 0; i < 100; ++i)
        line += "\xCF\xF0\xE8\xE2\xE5\xF2 ";
    line += "\"\r\n";
    std::string wholeSample;
    // Grows past the sample size, so a single Big.frm is enough to fill its folder's sample.
    while (wholeSample.size() <= FolderDetections::kFolderSampleBytes)
        wholeSample += line;
    // The quotient is the number of whole samples the bound has room for, and one more cannot be
    // kept beside them: at a bound of four samples this gives five.
    const int others =
        static_cast<int>(FolderDetections::kSamplesKept / FolderDetections::kFolderSampleBytes) + 1;
    for (int other = 0; other < others; ++other)
        folder.write("other" + std::to_string(other) + "/Big.frm",
                     "VERSION 5.00\r\nBegin VB.Form frmBig\r\n" + wholeSample + "End\r\n");
    FolderDetections folders(folder.path().string());
    EXPECT_EQ(folders.detectionBeside(folder / "top/Form.frm"), std::optional<std::string>("CP936"));
    for (int other = 0; other < others; ++other)
        EXPECT_EQ(folders.detectionBeside(folder / ("other" + std::to_string(other) + "/Big.frm")),
                  std::optional<std::string>("CP1251"));
    // sub holds one character of form text, so the answer has to come from top, whose sample was
    // read before the others.
    EXPECT_EQ(folders.detectionBeside(folder / "top/sub/Short.frm"), std::optional<std::string>("CP936"));
}

// Threads that want one folder's reading at once read its files together, and the sample is the
// one a reader of the files in the folder's order would make: the files a full sample leaves out
// count for nothing. The folder's first forms in that order hold Cyrillic text, more than a sample
// takes, the rest Chinese; each thread reads the folder as Cyrillic.
TEST(CodePage, ThreadsReadingOneFolderAtOnceMakeTheSampleOfItsFilesInOrder) {
    TemporaryFolder folder;
    constexpr int kForms = 12;
    // The files are created empty first because their order in the folder is unspecified and can
    // only be asked once they exist; the contents are then given out by that order.
    for (int form = 0; form < kForms; ++form)
        folder.write("F" + std::to_string(form) + ".frm", "");
    std::vector<std::string> inOrder;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        inOrder.push_back(entry.path().filename().string());
    const auto bigForm = [](const std::string& word) {
        std::string line = "   Tag = \"";
        for (int i = 0; i < 100; ++i)
            line += word + " ";
        line += "\"\r\n";
        std::string lines;
        // Stops at the first size of a quarter sample or more, so five such forms are at least 5/4
        // of a sample.
        while (lines.size() < FolderDetections::kFolderSampleBytes / 4)
            lines += line;
        return "VERSION 5.00\r\nBegin VB.Form frmBig\r\n" + lines + "End\r\n";
    };
    const std::string cyrillic = bigForm("\xCF\xF0\xE8\xE2\xE5\xF2");
    const std::string chinese = bigForm("\xBF\xCD\xBB\xA7\xD7\xCA\xC1\xCF\xB9\xDC\xC0\xED");
    // Five of a quarter of the sample each: more than it takes.
    for (std::size_t form = 0; form < inOrder.size(); ++form)
        folder.write(inOrder[form], form < 5 ? cyrillic : chinese);
    const std::string shortForm = folder / inOrder.back();
    // The last file is overwritten with a short text, which leaves 5 Cyrillic forms, 6 Chinese
    // ones and this one. Counting all 12 would give Chinese the greater share, so files beyond a
    // full sample must be left out.
    folder.write(inOrder.back(), zelnor::test::formWithCaption("\xCF\xF0"));
    for (int round = 0; round < 5; ++round) {
        FolderDetections shared;
        std::vector<std::optional<std::string>> readings(8);
        std::vector<std::thread> threads;
        // reading refers to the vector's element itself, so the capture stays valid after the loop
        // moves on, and no two threads write the same element. The threads are joined before the
        // elements are read.
        for (auto& reading : readings)
            threads.emplace_back([&] { reading = shared.detectionBeside(shortForm); });
        for (auto& thread : threads)
            thread.join();
        for (const auto& reading : readings)
            EXPECT_EQ(reading, std::optional<std::string>("CP1251")) << round;
    }
}

// The sample takes the files the walk lists, a file named ".frm" alone among them.
TEST(CodePage, AFolderSampleTakesAFileNamedFrmAlone) {
    TemporaryFolder folder;
    const std::string gbk = "\xBF\xCD\xBB\xA7\xD7\xCA\xC1\xCF\xB9\xDC\xC0\xED";
    folder.write("Small.frm", zelnor::test::formWithCaption("\xBF\xCD"));
    // std::filesystem takes ".frm" as a name without extension, so a test of extension() would
    // miss this file. Small.frm is too short to give CP936 by itself.
    folder.write(".frm", zelnor::test::formWithCaption(gbk + " " + gbk));
    FolderDetections folders;
    EXPECT_EQ(folders.detectionBeside(folder / "Small.frm"), std::optional<std::string>("CP936"));
}

TEST(CodePage, DecodingGivesTheSameTextWithAndWithoutIconvForAscii) {
    const std::string bytes = "   Caption         =   \"Main\"\r\n\tTab~0";
    for (const char* encoding : {"CP1252", "CP1256", "CP936", "CP950", "UTF-8", "ISO-2022-JP", "UTF-16LE"}) {
        SCOPED_TRACE(encoding);
        Decoder decoder(encoding);
        // In UTF-16LE two ASCII bytes make one unit of other text, so the equality does not hold
        // there.
        if (std::string(encoding) != "UTF-16LE") {
            EXPECT_EQ(decoder.decode(bytes), zelnor::base::fromUtf8(bytes));
            EXPECT_EQ(decoder.toUtf8(bytes), bytes);
            EXPECT_TRUE(decoder.decodesCleanly(bytes));
        }
    }
    // A shift sequence of ISO-2022-JP is ASCII bytes that are no ASCII text.
    EXPECT_EQ(Decoder("ISO-2022-JP").decode("\x1B$B$\"\x1B(B"), u"\u3042");
    // An invalid sequence never spans a line end.
    EXPECT_EQ(Decoder("CP936").toUtf8("a\xBF\r\n\xBF\xCD\r\n"), "a\xEF\xBF\xBD\r\n\xE5\xAE\xA2\r\n");
    // 0xE3 opens a two-byte character in CP936 and the blank after it cannot close one.
    EXPECT_FALSE(Decoder("CP936").decodesCleanly("\xE4\xDA\xE3 \xE1\xC7"));
}

TEST(CodePage, AFormIsReadOnceWholeAndRefusedPastTheLimit) {
    TemporaryFolder folder;
    const std::string path = folder.write("Big.frm", std::string(2000, 'x'));
    // The limit is inclusive: 2000 bytes pass a limit of 2000 and are refused at 1999.
    EXPECT_EQ(readFormFile(path, 2000).size(), 2000u);
    try {
        readFormFile(path, 1999);
        FAIL() << "read past the limit";
    } catch (const RunError& error) {
        EXPECT_EQ(error.number(), 7);
        EXPECT_EQ(error.file(), path);
        EXPECT_NE(error.message().find("larger than"), std::string::npos) << error.message();
    }
    try {
        readFormFile(folder / "None.frm");
        FAIL() << "read a missing file";
    } catch (const RunError& error) {
        EXPECT_EQ(error.number(), 53);
    }
}

TEST(CodePage, LinesFromMemoryEndAsLinesFromAFile) {
    TemporaryFolder folder;
    // A CR belongs to its line unless an LF follows it, the last line's included.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"one\r\ntwo\nthree", {"one", "two", "three"}},
        {"one\r\n\r\n", {"one", ""}},
        {"cr\rinside\r\n", {"cr\rinside"}},
        {"End\r", {"End\r"}},
        {"Begin\r\nEnd\r", {"Begin", "End\r"}},
        {"", {}},
    };
    for (const auto& [bytes, lines] : cases) {
        SCOPED_TRACE(bytes);
        LineReader fromFile(folder.write("form.frm", bytes));
        EXPECT_EQ(readAll(fromFile), lines);
        LineReader fromMemory("form.frm", bytes);
        EXPECT_EQ(readAll(fromMemory), lines);
        // Past the last line a read throws rather than giving an empty line, which would look like
        // a real one, such as the second in "one\r\n\r\n".
        EXPECT_THROW(fromMemory.readLine(), RunError);
    }
}

TEST(FrxText, ReferencesAreRecognisedOnlyInTheirTwoForms) {
    struct Case {
        const char* value;
        bool reference;
        const char* fileName;
        std::uint32_t offset;
        bool longCount;
    };
    // A leading $ sets longCount. The offset is hexadecimal with at most eight digits: 0B8E is
    // 2958, ffffffff is the greatest value 32 bits hold, and nine digits are refused. The file
    // name must end in .frx, in capitals or not, and blanks around the value are allowed. The last
    // case is a quoted text whose doubled quotes stand for quotes inside it, so it only looks like
    // a reference.
    const Case cases[] = {
        {"$\"frmAbout.frx\":0B8E", true, "frmAbout.frx", 0x0B8E, true},
        {" \"Main.FRX\":0000 ", true, "Main.FRX", 0, false},
        {"\"a.frx\":ffffffff", true, "a.frx", 0xFFFFFFFF, false},
        {"\"Main.frx\"", false, "", 0, false},
        {"\"Main\":0010", false, "", 0, false},
        {"\"Main.frx\":00G0", false, "", 0, false},
        {"\"Main.frx\":", false, "", 0, false},
        {"\"Main.frx\":123456789", false, "", 0, false},
        // A name that leaves the form's folder is a reference still: resolving it is refused, with a warning.
        {"\"../x.frx\":0010", true, "../x.frx", 0x10, false},
        {"\"Text \"\"x.frx\"\":00\"", false, "", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const auto reference = parseFrxReference(c.value);
        ASSERT_EQ(reference.has_value(), c.reference);
        if (!reference)
            continue;
        EXPECT_EQ(reference->fileName, c.fileName);
        EXPECT_EQ(reference->offset, c.offset);
        EXPECT_EQ(reference->longCount, c.longCount);
    }
}

TEST(FrxText, OnlyCaptionsAndToolTipsAreStoredTexts) {
    struct Case {
        const char* line;
        bool text;
    };
    // The property's name decides, so "caption = x" counts although its value is no reference. The
    // name must be the whole first word, in capitals or not, with an equals sign after it.
    const Case cases[] = {
        {"      Caption         =   $\"frmAbout.frx\":0000", true},
        {"ToolTipText=\"a.frx\":0000", true},
        {"caption = x", true},
        {"TOOLTIPTEXT = x", true},
        {"      CaptionPicture  =   \"frmAbout.frx\":0808", false},
        {"CaptionX = x", false},
        {"ToolTipTextX = x", false},
        {"Tool TipText = x", false},
        {"Tag = \"Caption = x\"", false},
        {"Caption", false},
        {"= Caption", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(zelnor::forms::setsStoredText(c.line), c.text);
    }
}

// Converters that hold a letter back in case a combining mark follows must give it up at the end of
// every text, whether it is a line's last letter or a text's.
TEST(Decoding, NoPageLosesTheLastLetterOfAText) {
    struct Case {
        const char* encoding;
        std::string bytes;
        std::string utf8;
    };
    // CP1258 and CP1255 have combining marks, so their letters may be held back; CP1252 has none
    // and stands for comparison. Some literals are split after a byte because a \x escape would
    // take the following c or e as a further hex digit.
    const Case cases[] = {
        {"CP1258", "   Begin VB.Label lblName", "   Begin VB.Label lblName"},
        {"CP1258", "Begin VB.Form frmGi\xE1", "Begin VB.Form frmGiá"},
        {"CP1258",
         "Kh\xE1"
         "ch h\xE0ng",
         "Khách hàng"},
        {"CP1255", "   Begin VB.Label lblName", "   Begin VB.Label lblName"},
        {"CP1255", "Begin VB.Form frm\xF9\xEC\xE5\xED", "Begin VB.Form frmשלום"},
        {"CP1255", "\xF9\xEC\xE5\xED \xF2\xE5\xEC\xED", "שלום עולם"},
        {"CP1252", "   Begin VB.Label lblName", "   Begin VB.Label lblName"},
        {"CP1252", "Begin VB.Form frmCaf\xE9", "Begin VB.Form frmCafé"},
        {"CP1252",
         "Cr\xE8me br\xFBl\xE9"
         "e",
         "Crème brûlée"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.encoding) + ": " + c.utf8);
        Decoder decoder(c.encoding);
        EXPECT_EQ(decoder.decode(c.bytes), zelnor::base::fromUtf8(c.utf8));
        EXPECT_EQ(decoder.toUtf8(c.bytes + "\r\n" + c.bytes), c.utf8 + "\r\n" + c.utf8);
        EXPECT_TRUE(decoder.decodesCleanly(c.bytes));
        // A letter held back before a bad byte is not lost with it.
        if (std::string(c.encoding) == "CP1255") {
            // 0xFF is unassigned in CP1255 but a letter in CP1258, so this step is for CP1255
            // alone.
            EXPECT_EQ(decoder.decode(c.bytes + "\xFF"), zelnor::base::fromUtf8(c.utf8) + u"\uFFFD");
        }
    }
}

TEST(Decoding, ABadUnitOfAWideEncodingCostsOneReplacementAndNothingAfterIt) {
    // Low byte first: 0x5BA2 becomes A2 5B. be16 below gives 5B A2.
    const auto le16 = [](std::u16string_view units) {
        std::string bytes;
        for (const char16_t unit : units)
            bytes += std::string{static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
        return bytes;
    };
    const auto be16 = [](std::u16string_view units) {
        std::string bytes;
        for (const char16_t unit : units)
            bytes += std::string{static_cast<char>(unit >> 8), static_cast<char>(unit & 0xFF)};
        return bytes;
    };
    struct Case {
        const char* what;
        const char* encoding;
        std::string bytes;
        std::u16string text;
    };
    const Case cases[] = {
        {"a lone high surrogate", "UTF-16LE",
         le16(u"ab\xD800"
              u"cd"),
         u"ab\uFFFDcd"},
        {"a lone low surrogate", "UTF-16LE",
         le16(u"ab\xDC00"
              u"\u5BA2"),
         u"ab\uFFFD\u5BA2"},
        {"a lone surrogate, big-endian", "UTF-16BE",
         be16(u"ab\xD800"
              u"cd"),
         u"ab\uFFFDcd"},
        {"a pair stays a pair", "UTF-16LE",
         le16(u"a\xD83D\xDE00"
              u"b"),
         u"a\xD83D\xDE00"
         u"b"},
        {"an alias", "UTF16LE",
         le16(u"ab\xD800"
              u"cd"),
         u"ab\uFFFDcd"},
        {"an alias with a byte order mark", "UTF16",
         "\xFF\xFE" + le16(u"ab\xD800"
                           u"cd"),
         u"ab\uFFFDcd"},
        {"a unit past U+10FFFF", "UTF-32LE", std::string("a\0\0\0\0\0\x11\0b\0\0\0", 12), u"a\uFFFDb"},
        {"an odd last byte", "UTF-16LE", le16(u"ab") + "c", u"ab\uFFFD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Decoder(c.encoding).decode(c.bytes), c.text);
    }
}

TEST(Decoding, WhetherAnEncodingIsWideIsAskedOfIconv) {
    using zelnor::forms::unitWidth;
    // The width is that of one code unit in bytes, so UTF-8 and UTF-7 count as 1 although a
    // character may take several. An unknown name gives 1 too.
    const std::pair<const char*, std::size_t> cases[] = {
        {"UTF-16LE", 2}, {"UTF16LE", 2}, {"UTF16", 2},   {"UCS2", 2},    {"UNICODELITTLE", 2},
        {"UNICODE", 2},  {"UTF-32", 4},  {"UTF32LE", 4}, {"UCS-4BE", 4}, {"CP1252", 1},
        {"CP936", 1},    {"UTF-8", 1},   {"UTF-7", 1},   {"NO-SUCH", 1},
    };
    for (const auto& [encoding, width] : cases)
        EXPECT_EQ(unitWidth(encoding), width) << encoding;
}

TEST(Decoding, UtfThirtyTwoMarksAreTakenBeforeUtfSixteenOnes) {
    const std::string text = "VERSION 5.00\r\nBegin VB.Form frmWide \r\n   Caption = \"نعم 😀\"\r\nEnd\r\n";
    // The UTF-32LE mark FF FE 00 00 begins with the UTF-16LE mark FF FE, so testing for the
    // shorter one first would take this text for UTF-16. The length is given since the mark holds
    // zero bytes.
    std::string little = std::string("\xFF\xFE\0\0", 4);
    std::string big = std::string("\0\0\xFE\xFF", 4);
    for (std::size_t at = 0; at < text.size();) {
        char32_t c = 0;
        at += zelnor::base::utf8SequenceAt(std::string_view(text).substr(at), c);
        for (int i = 0; i < 4; ++i) {
            // For 'V', 0x56, little gets 56 00 00 00 and big gets 00 00 00 56.
            little.push_back(static_cast<char>((c >> (8 * i)) & 0xFF));
            big.push_back(static_cast<char>((c >> (8 * (3 - i))) & 0xFF));
        }
    }
    for (const auto& [bytes, encoding] : {std::pair{little, "UTF-32LE"}, std::pair{big, "UTF-32BE"}}) {
        SCOPED_TRACE(encoding);
        FolderDetections folders;
        const CodePage codePage = decideCodePage(bytes, "Wide.frm", std::nullopt, folders);
        EXPECT_EQ(codePage.encoding, encoding);
        EXPECT_EQ(codePage.reason, "from its byte order mark");
        const auto scanned = scannedBytes(bytes, codePage);
        // The bytes have been converted and their mark dropped, so they equal the UTF-8 text
        // exactly, while codePage keeps the name of the original encoding.
        EXPECT_EQ(scanned.encoding, "UTF-8");
        EXPECT_EQ(scanned.bytes, text);
    }
}
