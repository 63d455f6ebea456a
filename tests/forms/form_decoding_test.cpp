#include "base/run_error.h"
#include "base/unicode.h"
#include "forms/detector.h"
#include "forms/form_decoding.h"
#include "forms/form_source.h"
#include "forms/form_writer.h"
#include "tests/support/recording_feedback.h"
#include "tests/support/temporary_folder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

using zelnor::base::fromUtf8;
using zelnor::base::RunError;
using zelnor::forms::Decoder;
using zelnor::forms::detectEncoding;
using zelnor::forms::FormFileReader;
using zelnor::forms::FormOpener;
using zelnor::forms::LineReader;
using zelnor::test::TemporaryFolder;

namespace {

const std::string kDataDir = ZELNOR_TEST_DATA_DIR;

// Every line of a form file, decoded, up to the end.
std::vector<std::u16string> readAll(FormFileReader& reader) {
    std::vector<std::u16string> lines;
    for (;;) {
        try {
            lines.emplace_back(reader.readLine());
        } catch (const RunError& error) {
            EXPECT_EQ(error.number(), 62);
            return lines;
        }
    }
}

bool holdsLine(const std::vector<std::u16string>& lines, const std::u16string& wanted) {
    for (const auto& line : lines)
        if (line.find(wanted) != std::u16string::npos)
            return true;
    return false;
}

} // namespace

TEST(FormDecoding, DetectionReadsLatinPagesAsWindows1252) {
    EXPECT_EQ(detectEncoding(""), "CP1252");
    EXPECT_EQ(detectEncoding("Begin VB.Form frmMain\r\n   Caption = \"Main\"\r\n"), "CP1252");
    EXPECT_EQ(detectEncoding("Caption = \"Gr\xF6\xDF"
                             "e und Gewicht, Caf\xE9 cr\xE8me, Se\xF1or\"\r\n"),
              "CP1252");
    EXPECT_EQ(detectEncoding("Caption = \"Gr\xC3\xB6\xC3\x9F"
                             "e und Gewicht, Caf\xC3\xA9 cr\xC3\xA8me\"\r\n"),
              "UTF-8");
}

TEST(FormDecoding, EachCodePageReachesTheTextAsWritten) {
    struct Case {
        const char* file;
        const char* encoding;
        const char* caption;
        const char* toolTip;
    };
    const Case cases[] = {
        {"western.frm", "CP1252", "Œuvre – 5 €", "Très élégant « déjà »"},
        {"arabic.frm", "CP1256", "نافذة البيانات الرئيسية", "أدخل كلمة المرور الخاصة بك"},
        {"chinese_gbk.frm", "CP936", "客户资料管理", "把所有修改保存到文件"},
        {"chinese_big5.frm", "CP950", "儲存所有變更", "請輸入您的登入密碼"},
    };
    // The data folder holds forms of several pages side by side, whose reading would decide the
    // short ones: each form is read alone in a folder of its own.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TemporaryFolder folder;
        std::ifstream in(kDataDir + "/" + c.file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty());
        FormFileReader reader(folder.write(std::string("project/forms/") + c.file, bytes), std::nullopt);
        EXPECT_EQ(reader.encoding(), c.encoding);
        const auto lines = readAll(reader);
        EXPECT_TRUE(holdsLine(lines, fromUtf8(std::string("\"") + c.caption + "\"")));
        EXPECT_TRUE(holdsLine(lines, fromUtf8(std::string("\"") + c.toolTip + "\"")));
    }
}

TEST(FormDecoding, AGivenEncodingOverridesTheDetection) {
    FormFileReader reader(kDataDir + "/arabic.frm", std::string("WINDOWS-1252"));
    EXPECT_EQ(reader.encoding(), "WINDOWS-1252");
    const auto lines = readAll(reader);
    // 0xE3 0xD3 0xCA: "مست" in Windows-1256, "ãÓÊ" in Windows-1252.
    EXPECT_TRUE(holdsLine(lines, u"ãÓÊ"));
    EXPECT_FALSE(holdsLine(lines, u"مست"));

    try {
        FormFileReader unknown(kDataDir + "/arabic.frm", std::string("NO-SUCH-PAGE"));
        FAIL() << "an unknown encoding was accepted";
    } catch (const RunError& error) {
        EXPECT_EQ(error.number(), 5);
        EXPECT_NE(error.description().find("NO-SUCH-PAGE"), std::string::npos);
    }
}

TEST(FormDecoding, BytesThatDoNotDecodeBecomeReplacementCharacters) {
    struct Case {
        const char* encoding;
        std::string bytes;
        std::u16string text;
    };
    const Case cases[] = {
        // The five bytes Windows-1252 leaves undefined stand for the C1 controls of the same number.
        {"WINDOWS-1252",
         "a\x81\x8D\x8F\x90\x9D"
         "b",
         u"a\u0081\u008D\u008F\u0090\u009D"
         "b"},
        {"CP1252", "\x80\x81", u"\u20AC\u0081"},
        // A GBK lead byte cut off at the end of the line, and one followed by no trail byte.
        {"GB18030", "\xC4\xE3\xBA", u"你\uFFFD"},
        {"GB18030",
         "\xBA"
         " a",
         u"\uFFFD a"},
        {"UTF-8", "x\xC3(\xFFy", u"x\uFFFD(\uFFFDy"},
        {"BIG5", "", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoding);
        Decoder decoder(c.encoding);
        EXPECT_EQ(decoder.decode(c.bytes), c.text);
        // The decoder starts afresh on every line: a bad line leaves the next one intact.
        EXPECT_EQ(decoder.decode("Caption"), u"Caption");
    }
}

TEST(FormDecoding, LinesEndAtCrLfOrLoneLfAndReadingPastTheEndIsError62) {
    TemporaryFolder folder;
    const auto path = folder.write("Mixed.frm", "\xEF\xBB\xBF"
                                                "Begin VB.Form frm\xC3\xA9\r\nCaption\n\r\nlast");
    FormFileReader reader(path, std::string("UTF-8"));
    EXPECT_EQ(reader.readLine(), u"Begin VB.Form frmé");
    EXPECT_EQ(reader.readLine(), u"Caption");
    EXPECT_EQ(reader.readLine(), u"");
    EXPECT_EQ(reader.readLine(), u"last");
    EXPECT_EQ(reader.lineNumber(), 4);
    try {
        reader.readLine();
        FAIL() << "read past the end";
    } catch (const RunError& error) {
        EXPECT_EQ(error.number(), 62);
        EXPECT_EQ(error.file(), path);
        EXPECT_EQ(error.line(), 5);
    }
}

TEST(FormDecoding, AMissingFileIsError53NamingIt) {
    TemporaryFolder folder;
    try {
        FormFileReader reader(folder / "None.frm", std::nullopt);
        FAIL() << "opened a missing file";
    } catch (const RunError& error) {
        EXPECT_EQ(error.number(), 53);
        EXPECT_EQ(error.file(), folder / "None.frm");
    }
}

// The five bytes Windows-1252 leaves undefined decode to U+0081 ... U+009D and encode back to
// themselves, whatever letter case names the page; another page cannot hold those characters.
TEST(FormEncoding, Windows1252sUndefinedBytesComeBackFromTheirCodePoints) {
    for (const char* name : {"CP1252", "cp1252", "Windows-1252", "MS-ANSI"}) {
        SCOPED_TRACE(name);
        zelnor::forms::Encoder encoder(name);
        const auto result = encoder.encode("a\u0081\u008D\u008F\u0090\u009D\u00E9");
        EXPECT_FALSE(result.unencodable.has_value());
        EXPECT_EQ(result.bytes, "a\x81\x8D\x8F\x90\x9D\xE9");
        EXPECT_EQ(Decoder(name).toUtf8(result.bytes), "a\u0081\u008D\u008F\u0090\u009D\u00E9");
    }
    zelnor::forms::Encoder greek("CP1253");
    EXPECT_EQ(greek.encode("\u0081").unencodable, char32_t{0x81});
}

// The UTF-8 listing decodes a form only up to its description's end, and the rest only if a scan
// reads it: the lines it serves, their numbers and the error past the last one are those of the
// whole form decoded at once, wherever the reading stops and whatever bytes come after.
TEST(FormOpener, ServesTheLinesOfTheWholeFormDecodedWhereverItsDescriptionEnds) {
    const std::string chineseFont = "   BeginProperty Font\r\n      Charset = 134\r\n   EndProperty\r\n";
    const std::string code = "Attribute VB_Name = \"frmA\"\r\nPrivate Sub Form_Load()\r\n";
    struct LinesCase {
        const char* what;
        std::string bytes;
    };
    const LinesCase cases[] = {
        {"an ASCII description, then code in GBK", "Begin VB.Form frmA\r\n" + chineseFont + "End\r\n" + code +
                                                       "  s = \"\xC4\xE3\xBA\xC3\"\r\nEnd Sub\r\n"},
        {"code after the end line whose bytes are invalid in its page",
         "Begin VB.Form frmA\r\n" + chineseFont + "   Caption = \"\xC4\xE3\"\r\nEnd\r\n" + code +
             "  s = \"\x81\r\n\xFF\xFF\x81\"\r\n\x81"},
        {"a lead byte before the line end that ends the description",
         "Begin VB.Form frmA\r\n" + chineseFont + "   Caption = \"\xC4\xE3\xC4\"\r\nEnd\xC4\n" + code},
        {"a description that never ends",
         "Begin VB.Form frmA\r\n" + chineseFont + "   Caption = \"\xC4\xE3\"\r\n   Begin VB.Label\r\n"},
        {"an attribute line before the end line, which is read past it",
         "Begin VB.Form frmA\r\n" + chineseFont + "Attribute X = 1\r\n   Caption = \"\xC4\xE3\"\r\nEnd\r\n" +
             code},
        {"a byte order mark and UTF-8 code without a last line end",
         "\xEF\xBB\xBF"
         "Begin VB.Form frmA\r\n   Caption = \"\xC3\xA9\"\r\nEnd\r\n" +
             code + "  s = \"\xE2\x82\xAC\""},
        {"lone LFs and a CR before the last one",
         "Begin VB.Form frmA\n" + chineseFont + "End\n" + code + "  s = \"\xC4\xE3\"\r\r\n\xC4\xE3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryFolder folder;
        const std::string path = folder.write("A.frm", c.bytes);
        zelnor::test::RecordingFeedback feedback;
        zelnor::forms::FormReading reading;
        reading.utf8 = true;
        FormOpener opener(reading, feedback);
        const auto lines = opener.open(path);
        opener.announce();
        // The form decoded whole, as the listing read it before.
        zelnor::forms::FolderDetections folders;
        const auto page = zelnor::forms::decideCodePage(c.bytes, path, std::nullopt, folders);
        ASSERT_NE(feedback.lastStatus().find(page.encoding), std::string::npos) << feedback.lastStatus();
        LineReader whole(path,
                         Decoder(page.encoding).toUtf8(std::string_view(c.bytes).substr(page.markLength)));
        const auto next = [](LineReader& reader) {
            try {
                return "line " + std::to_string(reader.lineNumber() + 1) + ": " +
                       std::string(reader.readLine());
            } catch (const RunError& error) {
                return "error " + error.message();
            }
        };
        for (int restart = 0; restart < 2; ++restart) {
            std::vector<std::string> wanted;
            std::vector<std::string> served;
            while (!whole.atEnd())
                wanted.push_back(next(whole));
            wanted.push_back(next(whole));
            while (!lines->atEnd())
                served.push_back(next(*lines));
            served.push_back(next(*lines));
            EXPECT_EQ(served, wanted);
            // A scan that may not be taken is made again from the first line.
            lines->restart();
            whole.restart();
        }
    }
}
