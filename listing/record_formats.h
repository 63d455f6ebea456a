#pragma once
// The formats a text listing writes its records in: the tilde-separated record of the window's
// listing, and two that scripts can split whatever the texts hold, CSV (RFC 4180) and JSON Lines.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelnor::listing {

enum class RecordFormat {
    Tilde, // BuildRecord's twelve fields, the stand-ins and doubled quotes as the form holds them
    Csv,   // a header row, then one row a record, fields quoted where they need it
    Jsonl, // one JSON object a record
};

// The name of a format as the command line takes it ("tilde", "csv", "jsonl"), and back.
std::string_view formatName(RecordFormat format) noexcept;
std::optional<RecordFormat> formatNamed(std::string_view name) noexcept;

// One record as the form means it: no stand-ins for empty values, quotes undoubled, line breaks of
// .frx texts kept. Views into the scanner's state, valid during the call that hands them over.
struct RecordFields {
    std::string_view path; // the form file as the walk listed it
    std::int64_t line = 0; // the control's Begin line, or a column's heading (or count) line
    std::int32_t number = 0;
    std::string_view form;
    std::string_view control;
    std::string_view index;
    std::int32_t column = 0; // the column of a list control; 0 for a record of a control itself
    std::string_view caption;
    std::string_view toolTip;
    // The lines whose values the caption and the tool tip are, 0 where no line gave one; the
    // listing writes neither, they tell a rewrite of the form where each text stands.
    std::int64_t captionLine = 0;
    std::int64_t toolTipLine = 0;
};

// A quoted property value's text: the value without its quotes, each doubled quote inside one quote.
std::string undoubledQuotes(std::string_view unquotedValue);

// A file name written so that the name's bytes can be had back: "%" as "%25", and each byte that is
// not part of a valid UTF-8 sequence as "%" and two upper-case hex digits (Python's
// urllib.parse.unquote_to_bytes undoes it).
std::string escapedFileName(std::string_view name);

// The name a record gives its form file: `path` below `folderPrefix` (the folder as the walk began
// its paths), "/" between folders whatever the platform's separator, escaped as escapedFileName.
std::string recordFileName(std::string_view path, std::string_view folderPrefix);

// The CSV header row, without its line end.
std::string_view csvHeader() noexcept;

// Appends one record in `format` (Csv or Jsonl) and its line end (CR LF for CSV, LF for JSON
// Lines), `file` being the name written for the record's form file.
void appendRecord(RecordFormat format, std::string_view file, const RecordFields& fields, std::string& out);

// What every record of the form file named `file` begins with in `format` (Csv or Jsonl), up to and
// with that name: made once a form, for the records appendRecordAfterStart appends.
std::string recordStart(RecordFormat format, std::string_view file);
// appendRecord for a record whose form file's recordStart is `start`.
void appendRecordAfterStart(RecordFormat format, std::string_view start, const RecordFields& fields,
                            std::string& out);

} // namespace zelnor::listing
