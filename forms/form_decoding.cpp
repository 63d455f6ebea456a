/*
 * Decides a form's code page while constructing the reader, then hands out the form's lines as
 * UTF-16, reusing one buffer.
 */
#include "forms/form_decoding.h"

#include <utility>

namespace zelnor::forms {

namespace {
constexpr char16_t kByteOrderMark = 0xFEFF;
}

FormFileReader::FormFileReader(const std::string& path, const std::optional<std::string>& encoding)
    : FormFileReader(path, [&] {
          // These folder findings last just for this one decision; the other public constructor
          // shares them between forms.
          FolderDetections folders;
          return readDecidedForm(path, encoding, folders);
      }()) {}

FormFileReader::FormFileReader(const std::string& path, const std::optional<std::string>& encoding,
                               FolderDetections& folders)
    : FormFileReader(path, readDecidedForm(path, encoding, folders)) {}

// Two decoders are needed because the scanned bytes may be in another encoding than the form's own
// page, which texts stored beside the form use.
FormFileReader::FormFileReader(const std::string& path, DecidedForm form)
    : m_codePage(std::move(form.codePage)), m_lines(path, std::move(form.scanned.bytes)),
      m_decoder(form.scanned.encoding), m_textDecoder(m_codePage.encoding) {}

std::u16string_view FormFileReader::readLine() {
    m_decoder.decode(m_lines.readLine(), m_line);
    // A byte order mark left before the first line (an encoding given as UTF-16) is no part of it.
    if (m_lines.lineNumber() == 1 && !m_line.empty() && m_line.front() == kByteOrderMark)
        m_line.erase(0, 1);
    return m_line;
}

} // namespace zelnor::forms
