#pragma once
// Form files carry no mark of their code page: the designer wrote them in the system code page of
// the machine they were made on (Windows-1252, -1256, Big5, GBK ...). Spreadsheet cells are Unicode,
// so the spreadsheet run decodes each line from the code page detected for the whole file.
#include "base/line_reader.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zelnor::sheet {

// The code page of `bytes` as an iconv name. ASCII and every Latin single-byte page give
// "WINDOWS-1252" (what a detector tells apart among those is mostly noise, and Windows-1252 is what
// the designer wrote in Western Europe and America); any other detection is given as detected; an
// undecided detection gives "WINDOWS-1252" too.
std::string detectEncoding(std::string_view bytes);

// Whether iconv can decode from `encoding`.
bool isKnownEncoding(const std::string& encoding);

// Turns bytes of one code page into UTF-16. A byte sequence that does not decode becomes U+FFFD,
// one for each byte it skips; decoding never fails.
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

    const std::string& encoding() const noexcept { return m_encoding; }

private:
    struct Converter;
    std::string m_encoding;
    std::unique_ptr<Converter> m_converter;
    std::string m_buffer;
};

// Reads a form file one decoded line at a time. Lines end as base::LineReader says (CR LF or a
// lone LF), and reading on after the last line is error 62 naming the file and line. Without an
// `encoding` the file is read once beforehand to detect its code page.
class FormFileReader {
public:
    FormFileReader(const std::string& path, const std::optional<std::string>& encoding);

    // The next line; the view stays valid until the next call.
    std::u16string_view readLine();

    std::int64_t lineNumber() const noexcept { return m_lines.lineNumber(); }
    const std::string& path() const noexcept { return m_lines.path(); }
    const std::string& encoding() const noexcept { return m_decoder.encoding(); }
    void close() noexcept { m_lines.close(); }

private:
    base::LineReader m_lines;
    Decoder m_decoder;
    std::u16string m_line;
};

} // namespace zelnor::sheet
