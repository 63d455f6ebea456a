#pragma once
// Small forms, one for each way the code page of a form is decided, with the page, the reason and
// the caption text expected. The forms are written here, byte by byte, in the pages they stand for.
#include "base/unicode.h"
#include "tests/support/temporary_folder.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zelnor::test {

struct CodePageCase {
    std::string name;
    std::string form; // the form's bytes
    // Other forms in the same folder, name and bytes.
    std::vector<std::pair<std::string, std::string>> beside;
    std::optional<std::string> given;
    std::string encoding;
    std::string reason;
    std::string caption; // UTF-8: the form's caption as the cell must hold it
};

// A font block declaring `charset`, as the designer writes it inside a control.
inline std::string fontBlock(int charset, const std::string& name = "Arial") {
    return "   BeginProperty Font \r\n      Name            =   \"" + name +
           "\"\r\n      Size            =   9\r\n      Charset         =   " + std::to_string(charset) +
           "\r\n   EndProperty\r\n";
}

// A form whose own caption is `caption` (bytes), with `fonts` inside its block and a label.
inline std::string formWithCaption(const std::string& caption, const std::string& fonts = "") {
    return "VERSION 5.00\r\nBegin VB.Form frmCase \r\n   Caption         =   \"" + caption + "\"\r\n" +
           fonts +
           "   Begin VB.Label lblNote \r\n      Caption         =   \"Note\"\r\n   End\r\nEnd\r\n"
           "Attribute VB_Name = \"frmCase\"\r\n";
}

// UTF-8 text as UTF-16 bytes, with their byte order mark.
inline std::string utf16Bytes(const std::string& utf8, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : base::fromUtf8(utf8)) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

inline std::vector<CodePageCase> codePageCases() {
    // Arabic in Windows-1256: "نعم لا" (yes no), and a longer sentence.
    const std::string arabicShort = "\xE4\xDA\xE3 \xE1\xC7";
    const std::string arabicLong =
        "\xE4\xC7\xDD\xD0\xC9 \xC7\xE1\xC8\xED\xC7\xE4\xC7\xCA \xC7\xE1\xD1\xC6\xED\xD3\xED\xC9";
    // GBK: "客户" (customer) and "客户资料管理" (customer records).
    const std::string gbkShort = "\xBF\xCD\xBB\xA7";
    const std::string gbkLong = "\xBF\xCD\xBB\xA7\xD7\xCA\xC1\xCF\xB9\xDC\xC0\xED";
    // Big5: "儲存所有變更" (save all changes) and "請輸入您的登入密碼" (enter your password).
    const std::string big5 = "\xC0\x78\xA6\x73\xA9\xD2\xA6\xB3\xC5\xDC\xA7\xF3 "
                             "\xBD\xD0\xBF\xE9\xA4\x4A\xB1\x7A\xAA\xBA\xB5\x6E\xA4\x4A\xB1\x4B\xBD\x58";
    std::vector<CodePageCase> cases;
    cases.push_back({"given",
                     formWithCaption(arabicLong),
                     {},
                     "CP1251",
                     "CP1251",
                     "as given",
                     "дЗЭРЙ ЗбИнЗдЗК ЗбСЖнУнЙ"});
    cases.push_back({"UTF-8 byte order mark",
                     "\xEF\xBB\xBF" + formWithCaption("Café"),
                     {},
                     std::nullopt,
                     "UTF-8",
                     "from its byte order mark",
                     "Café"});
    cases.push_back({"UTF-16LE byte order mark",
                     utf16Bytes(formWithCaption("نعم 客户"), false),
                     {},
                     std::nullopt,
                     "UTF-16LE",
                     "from its byte order mark",
                     "نعم 客户"});
    cases.push_back({"UTF-16BE byte order mark",
                     utf16Bytes(formWithCaption("Œuvre €"), true),
                     {},
                     std::nullopt,
                     "UTF-16BE",
                     "from its byte order mark",
                     "Œuvre €"});
    cases.push_back(
        {"valid UTF-8", formWithCaption("Café"), {}, std::nullopt, "UTF-8", "valid UTF-8", "Café"});
    // Too little text for the detector; the fonts say Arabic.
    cases.push_back({"fonts",
                     formWithCaption(arabicShort, fontBlock(0) + fontBlock(178)),
                     {},
                     std::nullopt,
                     "CP1256",
                     "from the fonts' character set",
                     "نعم لا"});
    // Most fonts say GBK (a Chinese font kept for a grid), but the Arabic text is no GBK.
    cases.push_back({"fonts, a Chinese font in an Arabic form",
                     formWithCaption(arabicShort, fontBlock(134) + fontBlock(134) + fontBlock(178)),
                     {},
                     std::nullopt,
                     "CP1256",
                     "from the fonts' character set",
                     "نعم لا"});
    // Too little text for the detector, which reads it as Latin; the bytes decode under both
    // scripts the fonts name, and the one more fonts name wins although the other comes first.
    cases.push_back({"fonts, the more frequent of two scripts",
                     formWithCaption("Caf\xE9", fontBlock(204) + fontBlock(178) + fontBlock(178)),
                     {},
                     std::nullopt,
                     "CP1256",
                     "from the fonts' character set",
                     "Café"});
    // More Korean fonts than Chinese ones; the GBK text decodes in both, and the detector's reading
    // names the Chinese one.
    cases.push_back({"fonts, a Korean font in a Chinese form",
                     formWithCaption(gbkLong, fontBlock(129, "Gulim") + fontBlock(129) + fontBlock(134)),
                     {},
                     std::nullopt,
                     "CP936",
                     "from the fonts' character set",
                     "客户资料管理"});
    cases.push_back({"detector",
                     formWithCaption(big5),
                     {},
                     std::nullopt,
                     "CP950",
                     "from the detector's reading of its texts",
                     "儲存所有變更 請輸入您的登入密碼"});
    cases.push_back({"detector, Arabic",
                     formWithCaption(arabicLong),
                     {},
                     std::nullopt,
                     "CP1256",
                     "from the detector's reading of its texts",
                     "نافذة البيانات الرئيسية"});
    // One short caption; the other forms of the project are plainly GBK.
    cases.push_back(
        {"the folder's forms",
         formWithCaption(gbkShort),
         {{"Other.frm", formWithCaption(gbkLong + " " + gbkLong)}, {"Third.FRM", formWithCaption(gbkLong)}},
         std::nullopt,
         "CP936",
         "from the detector's reading of the forms in its folder",
         "客户"});
    // Three middle dots alone read as Cyrillic; the project's other forms are Western.
    cases.push_back({"the folder's forms, Western",
                     formWithCaption("\xB7\xB7\xB7"),
                     {{"Other.frm", formWithCaption("Gr\xF6\xDF"
                                                    "e und Gewicht, Caf\xE9 cr\xE8me, Se\xF1or N\xFA\xF1"
                                                    "ez, Pr\xFC"
                                                    "fen Sie die Gr\xF6\xDF"
                                                    "e, Tr\xE8s \xE9l\xE9gant, d\xE9j\xE0 vu")}},
                     std::nullopt,
                     "CP1252",
                     "the detector reads a Latin page",
                     "···"});
    cases.push_back({"too little to tell",
                     formWithCaption("\xB7\xB7\xB7"),
                     {},
                     std::nullopt,
                     "CP1252",
                     "too little text to tell",
                     "···"});
    // The five bytes Windows-1252 leaves undefined keep their numbers as C1 controls.
    cases.push_back(
        {"Windows-1252's undefined bytes",
         formWithCaption("Gr\xF6\xDF"
                         "e \x81\x8D\x8F\x90\x9D und Gewicht, Caf\xE9 cr\xE8me \x80, Tr\xE8s \xE9l\xE9gant, "
                         "d\xE9j\xE0 vu, Se\xF1or N\xFA\xF1"
                         "ez"),
         {},
         std::nullopt,
         "CP1252",
         "the detector reads a Latin page",
         "Größe \u0081\u008D\u008F\u0090\u009D und Gewicht, Café crème €, Très élégant, déjà vu, Señor "
         "Núñez"});
    cases.push_back(
        {"plain ASCII", formWithCaption("Main"), {}, std::nullopt, "CP1252", "plain ASCII", "Main"});
    // The page is read from the description alone: a byte no page of the texts holds, in the code
    // after the attribute lines, changes nothing.
    cases.push_back({"stray byte after the attributes",
                     formWithCaption(big5 + " " + big5, fontBlock(136)) +
                         "Private Sub Form_Load()\r\n    Mark = \"\xFF\"\r\nEnd Sub\r\n",
                     {},
                     std::nullopt,
                     "CP950",
                     "from the detector's reading of its texts",
                     "儲存所有變更 請輸入您的登入密碼 儲存所有變更 請輸入您的登入密碼"});
    // "板坯切割现状界面查" (18 bytes) alone reads as another script; the project's forms are GBK.
    const std::string gbkSlab = "\xB0\xE5\xC5\xF7\xC7\xD0\xB8\xEE\xCF\xD6\xD7\xB4\xBD\xE7\xC3\xE6\xB2\xE9";
    cases.push_back({"short form in a folder of another page",
                     formWithCaption(gbkSlab),
                     {{"Other.frm", formWithCaption(gbkLong + " " + gbkLong + " " + gbkLong)},
                      {"Third.frm", formWithCaption(gbkLong + " " + gbkShort + " " + gbkLong)}},
                     std::nullopt,
                     "CP936",
                     "from the detector's reading of the forms in its folder",
                     "板坯切割现状界面查"});
    // "登入系統" alone in its folder; the forms of the project's folder above it are Big5.
    cases.push_back(
        {"form alone in its folder",
         formWithCaption("\xB5\x6E\xA4\x4A\xA8\x74\xB2\xCE"),
         {{"../Main.frm", formWithCaption(big5)}, {"../Login.frm", formWithCaption(big5 + " " + big5)}},
         std::nullopt,
         "CP950",
         "from the detector's reading of the forms in its folder",
         "登入系統"});
    // The fonts' most frequent script wins, whether it comes first or last.
    cases.push_back({"fonts, the more frequent of two scripts first",
                     formWithCaption("Caf\xE9", fontBlock(178) + fontBlock(178) + fontBlock(204)),
                     {},
                     std::nullopt,
                     "CP1256",
                     "from the fonts' character set",
                     "Café"});
    // A detector that is sure of a non-Latin page wins over fonts naming another script, under
    // which the bytes decode as well.
    cases.push_back({"detector sure, fonts of another script",
                     formWithCaption(big5 + " " + big5, fontBlock(204) + fontBlock(204)),
                     {},
                     std::nullopt,
                     "CP950",
                     "from the detector's reading of its texts",
                     "儲存所有變更 請輸入您的登入密碼 儲存所有變更 請輸入您的登入密碼"});
    // A folder may hold forms of several pages: a form whose own text the detector reads surely,
    // and which decodes cleanly in that page, keeps its page among forms of another script.
    cases.push_back({"long form in a folder of another page",
                     formWithCaption(big5 + " " + big5),
                     {{"Other.frm", formWithCaption(gbkLong + " " + gbkLong + " " + gbkLong)},
                      {"Third.frm", formWithCaption(gbkLong + " " + gbkShort + " " + gbkLong)},
                      {"Fourth.frm", formWithCaption(gbkLong + " " + gbkLong)}},
                     std::nullopt,
                     "CP950",
                     "from the detector's reading of its texts",
                     "儲存所有變更 請輸入您的登入密碼 儲存所有變更 請輸入您的登入密碼"});
    return cases;
}

// Writes the case's form (as project/forms/Case.frm) and the forms beside it (named relative to
// its folder) into `folder`; the form's path.
inline std::string writeCase(const TemporaryFolder& folder, const CodePageCase& c) {
    const std::string path = folder.write("project/forms/Case.frm", c.form);
    for (const auto& [name, bytes] : c.beside)
        folder.write("project/forms/" + name, bytes);
    return path;
}

} // namespace zelnor::test
