#include "listing/record_formats.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using zelnor::listing::escapedFileName;
using zelnor::listing::undoubledQuotes;

TEST(RecordFormats, DoubledQuotesBecomeOneQuote) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {R"(a ""b"")", R"(a "b")"},
        {R"("""")", R"("")"},
        // A lone quote, as a value cut short holds it, stays.
        {R"(a"b)", R"(a"b)"},
        {R"(""")", R"("")"},
        {"", ""},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(undoubledQuotes(value), text) << value;
}

TEST(RecordFormats, FileNamesKeepValidUtf8AndEscapeEverythingElse) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"sub/Main.frm", "sub/Main.frm"},
        {"\xE4\xBA\x8A.frm", "\xE4\xBA\x8A.frm"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"caf\xE9.frm", "caf%E9.frm"},
        {"100%.frm", "100%25.frm"},
        // An overlong form, a surrogate, a sequence cut short and a code point past U+10FFFF.
        {"\xC0\x80", "%C0%80"},
        {"\xED\xA0\x80", "%ED%A0%80"},
        {"\xE4\xBA", "%E4%BA"},
        {"\xF4\x90\x80\x80", "%F4%90%80%80"},
        {"\x80x", "%80x"},
    };
    for (const auto& [name, escaped] : cases)
        EXPECT_EQ(escapedFileName(name), escaped) << name;
}

TEST(RecordFormats, FieldsAreQuotedOrEscapedOnlyWhereTheFormatNeedsIt) {
    using zelnor::listing::appendRecord;
    using zelnor::listing::RecordFields;
    using zelnor::listing::RecordFormat;
    const struct {
        std::string caption;
        std::string csv;  // the caption's field
        std::string json; // the caption's value
    } cases[] = {
        {"plain", "plain", R"("plain")"},
        {"a,b", R"("a,b")", R"("a,b")"},
        {R"(say "hi")", R"("say ""hi""")", R"("say \"hi\"")"},
        {"one\r\ntwo", "\"one\r\ntwo\"", R"("one\r\ntwo")"},
        // Some readers trim a field's spaces unless it is quoted.
        {" padded ", "\" padded \"", R"(" padded ")"},
        {"tab\there\x01\x7F", "tab\there\x01\x7F", R"("tab\there\u0001\u007F")"},
        {"back\\slash ~", "back\\slash ~", R"("back\\slash ~")"},
        {"", "", R"("")"},
        {R"("")", R"("""""")", R"("\"\"")"},
        {R"(a")", R"("a""")", R"("a\"")"},
        {"lone\n", "\"lone\n\"", R"("lone\n")"},
        {"end ", "\"end \"", R"("end ")"},
        // Past eight bytes, where whole words of them are looked at: an escaped byte at either end
        // of a word, and bytes of UTF-8 around one.
        {"\"seven b\"seven b\"", R"("""seven b""seven b""")", R"("\"seven b\"seven b\"")"},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\x1F\xC3\xA9\xC3\xA9\xC3\xA9\x7F",
         "\xC3\xA9\xC3\xA9\xC3\xA9\x1F\xC3\xA9\xC3\xA9\xC3\xA9\x7F",
         "\"\xC3\xA9\xC3\xA9\xC3\xA9\\u001F\xC3\xA9\xC3\xA9\xC3\xA9\\u007F\""},
        {"sixteen bytes ok!", "sixteen bytes ok!", R"("sixteen bytes ok!")"},
        {"x\\abcdefgh\\", R"(x\abcdefgh\)", R"("x\\abcdefgh\\")"},
    };
    for (const auto& row : cases) {
        RecordFields fields;
        fields.line = 7;
        fields.number = 3;
        fields.form = "Main";
        fields.control = "lbl";
        fields.caption = row.caption;
        std::string csv;
        appendRecord(RecordFormat::Csv, "a/Main.frm", fields, csv);
        EXPECT_EQ(csv, "a/Main.frm,7,3,Main,lbl,,0," + row.csv + ",\r\n") << row.caption;
        std::string json;
        appendRecord(RecordFormat::Jsonl, "a/Main.frm", fields, json);
        EXPECT_EQ(json,
                  R"({"file":"a/Main.frm","line":7,"number":3,"form":"Main","control":"lbl","index":"",)"
                  R"("column":0,"caption":)" +
                      row.json + R"(,"tooltip":""})" + "\n")
            << row.caption;
    }
}
