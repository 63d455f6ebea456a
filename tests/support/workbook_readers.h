#pragma once
// The independent readers that tests hand saved workbooks to: the Python scripts in readers/ beside
// this header (run with Debian's /usr/bin/python3, which has xlrd and openpyxl), and LibreOffice
// headless. Every test that uses them carries the CTest label no-sanitize.
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zelnor::test {

// The interpreter the Python readers belong to: another python3 may come first on PATH.
inline constexpr const char* kSystemPython = "/usr/bin/python3";

// The full path of the reader script `name` in readers/.
std::string readerScript(const std::string& name);

// What a reader script printed: one "key<TAB>value" fact a line, and whatever else it said.
struct ReaderFacts {
    std::map<std::string, std::string> facts;
    // Lines without a tab, and everything on standard error (the readers' warnings ...).
    std::vector<std::string> otherLines;

    // The fact `key`, or "<missing>".
    std::string operator[](const std::string& key) const;
    bool has(const std::string& key) const { return facts.count(key) != 0; }
    // The fact `key` as a number; throws std::invalid_argument when it is none.
    double number(const std::string& key) const { return std::stod((*this)[key]); }
};

// A cell as describe_workbook.py reports it: a number (in its shortest form, whole numbers without a
// fraction) or a text.
struct ReadCell {
    bool number = false;
    std::string text;
};

// The cells among describe_workbook.py's facts, by row and column (both from 1).
std::map<std::pair<int, int>, ReadCell> cellsOf(const ReaderFacts& facts);

// What the reader script `script` prints for `arguments`, as UTF-8; throws std::runtime_error when
// it fails.
std::string runReaderScript(const std::string& script, const std::vector<std::string>& arguments);

// The facts the reader script `script` prints for `arguments`; throws when it fails.
ReaderFacts runReader(const std::string& script, const std::vector<std::string>& arguments);

// Converts each of `files` with LibreOffice headless into `format` ("pdf", "csv" ...) in
// `outputFolder`, with the profile folder `profile` of its own, so that parallel tests never share
// one; throws when LibreOffice fails or takes longer than five minutes.
void convertWithLibreOffice(const std::vector<std::string>& files, const std::string& format,
                            const std::string& outputFolder, const std::string& profile);

} // namespace zelnor::test
