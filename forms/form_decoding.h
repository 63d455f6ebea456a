#pragma once
// The spreadsheet run's view of a form file: its lines decoded into UTF-16 from the code page decided
// for the whole file (forms/code_page.h).
#include "forms/code_page.h"
#include "forms/decoder.h"
#include "forms/line_reader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelnor::forms {

// Reads a form file one decoded line at a time. The file is read once, whole (error 7 naming it past
// kFormFileLimit), so that a pipe serves as well as a file; its code page is decided on those
// bytes. Lines end as LineReader says (CR LF or a lone LF), a byte order mark is no part of the
// first line, and reading on after the last line is error 62 naming the file and line.
class FormFileReader {
public:
    // Without an `encoding` the page is decided from the form, helped by the forms beside it.
    FormFileReader(const std::string& path, const std::optional<std::string>& encoding);
    FormFileReader(const std::string& path, const std::optional<std::string>& encoding,
                   FolderDetections& folders);

    // The next line; the view stays valid until the next call.
    std::u16string_view readLine();

    // Bytes in the form's code page (a text stored beside the form), decoded.
    std::u16string decode(std::string_view bytes) { return m_textDecoder.decode(bytes); }

    std::int64_t lineNumber() const noexcept { return m_lines.lineNumber(); }
    const std::string& path() const noexcept { return m_lines.path(); }
    const CodePage& codePage() const noexcept { return m_codePage; }
    const std::string& encoding() const noexcept { return m_codePage.encoding; }
    void close() noexcept { m_lines.close(); }

private:
    FormFileReader(const std::string& path, DecidedForm form);

    CodePage m_codePage;
    LineReader m_lines;
    Decoder m_decoder;
    Decoder m_textDecoder;
    std::u16string m_line;
};

} // namespace zelnor::forms
