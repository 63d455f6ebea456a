#pragma once
// Form files carry no mark of their code page: the designer wrote them in the system code page of
// the machine they were made on (Windows-1252, -1256, Big5, GBK ...). Whoever needs their texts as
// Unicode (the spreadsheet run, the UTF-8 listing) decides the page of each form from its own bytes,
// converts with iconv, and tells the user what it decided and why.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zelnor::forms {

// Whether iconv can decode from `encoding`.
bool isKnownEncoding(const std::string& encoding);

// Turns bytes of one code page into UTF-16 or UTF-8. A byte sequence that does not decode becomes
// U+FFFD, one for each byte it skips; decoding never fails. Windows-1252 leaves five bytes without a
// character (0x81, 0x8D, 0x8F, 0x90, 0x9D); they become U+0081 ... U+009D, as Windows maps them, so
// that no byte is lost.
class Decoder {
public:
    // Error 5 naming the encoding when iconv does not know it.
    explicit Decoder(const std::string& encoding);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Replaces `out` with the decoded `bytes`, reusing its storage. Each call starts from the code
    // page's initial shift state.
    void decode(std::string_view bytes, std::u16string& out);
    std::u16string decode(std::string_view bytes);

    // The decoded `bytes` as UTF-8. Lines are decoded one by one, so a bad sequence never spans a
    // line end.
    std::string toUtf8(std::string_view bytes);

    // Whether `bytes` decode without a single invalid or incomplete sequence.
    bool decodesCleanly(std::string_view bytes);

    const std::string& encoding() const noexcept { return m_encoding; }

private:
    // Decodes into m_buffer (UTF-16LE bytes); returns how many sequences were replaced.
    std::size_t convert(std::string_view bytes, std::size_t& written);

    struct Converter;
    std::string m_encoding;
    std::unique_ptr<Converter> m_converter;
    std::string m_buffer;
    std::u16string m_line;
    // ASCII bytes stand for themselves and no byte below 0x80 changes the state: true of every
    // Windows page, UTF-8 and the Asian pages, so a line of ASCII bytes needs no conversion.
    bool m_asciiTransparent = false;
    bool m_windows1252 = false;
};

// What the detector reads in `bytes`, as the Windows code page of that script: "CP1256", "CP936",
// "UTF-8" ... An ASCII or Latin detection, and one it cannot name, give "CP1252".
std::string detectEncoding(std::string_view bytes);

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
// UTF-16LE, UTF-16BE); valid UTF-8 holding a multi-byte sequence; the script-naming character sets
// of the form's fonts, most frequent first, each only when the bytes decode cleanly in its page, and
// taken where the detector is unsure or reads a Latin page; the detector's reading of the form, or of
// its folder's forms when the form alone holds too little; Windows-1252.
CodePage decideCodePage(std::string_view bytes, const std::string& formPath,
                        const std::optional<std::string>& given, FolderDetections& folders);

// The bytes the line scanners read for a form decided as `codePage`: without its byte order mark,
// and UTF-16 converted to UTF-8, whose lines end in bytes as every other page's do. `encoding` is then
// the page of those bytes.
struct ScannedBytes {
    std::string bytes;
    std::string encoding;
};
ScannedBytes scannedBytes(std::string bytes, const CodePage& codePage);

} // namespace zelnor::forms
