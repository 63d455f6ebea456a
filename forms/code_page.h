#pragma once
// Form files carry no mark of their code page: the designer wrote them in the system code page of
// the machine they were made on (Windows-1252, -1256, Big5, GBK ...). Whoever needs their texts as
// Unicode (the spreadsheet run, the UTF-8 listing) decides the page of each form from its own bytes,
// converts with iconv, and tells the user what it decided and why.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zelnor::forms {

// The code page decided for one form, and why.
struct CodePage {
    std::string encoding; // iconv's name: "CP1256", "UTF-8", "UTF-16LE" ...
    std::string reason;   // "from the fonts' character set" ...
    // The bytes of a byte order mark before the first line, which are no part of it.
    std::size_t markLength = 0;

    // "CP936, from the fonts' character set".
    std::string describe() const;
};

// The detector's reading of the forms of each folder, for forms whose own text is too little to
// read: forms of one project share their code page. Each folder is read once per object, at most
// kFolderSampleBytes of its forms' lines that hold non-ASCII bytes.
class FolderDetections {
public:
    static constexpr std::size_t kFolderSampleBytes = 1024 * 1024;

    // The page detected over the forms beside `formPath` (the form itself included); nothing when
    // they hold too little non-ASCII text as well.
    std::optional<std::string> detectionBeside(const std::string& formPath);

private:
    std::map<std::string, std::optional<std::string>> m_folders;
};

// Decides the code page of a form's `bytes`, first match wins: `given`; a byte order mark (UTF-8,
// UTF-32LE, UTF-32BE, UTF-16LE, UTF-16BE); valid UTF-8 holding a multi-byte sequence; the
// script-naming character sets of the form's fonts, most frequent first, each only when the bytes
// decode cleanly in its page, and taken where the detector is unsure or reads a Latin page; the
// detector's reading of the form, or of its folder's forms when the form alone holds too little;
// Windows-1252.
CodePage decideCodePage(std::string_view bytes, const std::string& formPath,
                        const std::optional<std::string>& given, FolderDetections& folders);

// The bytes the line scanners read for a form decided as `codePage`: without its byte order mark,
// and a wide encoding (UTF-16, UTF-32, under any name) converted to UTF-8, whose lines end in bytes
// as every other page's do. `encoding` is then the page of those bytes.
struct ScannedBytes {
    std::string bytes;
    std::string encoding;
};
ScannedBytes scannedBytes(std::string bytes, const CodePage& codePage);

// A form file as both runs read it decoded: its code page, and the bytes its lines are read from.
struct DecidedForm {
    CodePage codePage;
    ScannedBytes scanned;
};

// The form file at `path` read once, whole (readFormFile's errors), its page decided as
// decideCodePage decides it.
DecidedForm readDecidedForm(const std::string& path, const std::optional<std::string>& given,
                            FolderDetections& folders);

} // namespace zelnor::forms
