#include "forms/form_decoding.h"

#include "forms/form_file.h"

#include <utility>

namespace zelnor::forms {

namespace {
constexpr char16_t kByteOrderMark = 0xFEFF;
}

struct FormFileReader::Prepared {
    CodePage codePage;
    ScannedBytes scanned;
};

FormFileReader::Prepared FormFileReader::prepare(const std::string& path,
                                                 const std::optional<std::string>& encoding,
                                                 FolderDetections& folders) {
    std::string bytes = readFormFile(path);
    CodePage codePage = decideCodePage(bytes, path, encoding, folders);
    ScannedBytes scanned = scannedBytes(std::move(bytes), codePage);
    return Prepared{std::move(codePage), std::move(scanned)};
}

FormFileReader::FormFileReader(const std::string& path, const std::optional<std::string>& encoding)
    : FormFileReader(path, [&] {
          FolderDetections folders;
          return prepare(path, encoding, folders);
      }()) {}

FormFileReader::FormFileReader(const std::string& path, const std::optional<std::string>& encoding,
                               FolderDetections& folders)
    : FormFileReader(path, prepare(path, encoding, folders)) {}

FormFileReader::FormFileReader(const std::string& path, Prepared prepared)
    : m_codePage(std::move(prepared.codePage)), m_lines(path, std::move(prepared.scanned.bytes)),
      m_decoder(prepared.scanned.encoding), m_textDecoder(m_codePage.encoding) {}

std::u16string_view FormFileReader::readLine() {
    m_decoder.decode(m_lines.readLine(), m_line);
    // A byte order mark left before the first line (an encoding given as UTF-16) is no part of it.
    if (m_lines.lineNumber() == 1 && !m_line.empty() && m_line.front() == kByteOrderMark)
        m_line.erase(0, 1);
    return m_line;
}

} // namespace zelnor::forms
