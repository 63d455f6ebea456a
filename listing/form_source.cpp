/*
 * Opens a form file as a reader of lines, either straight from its stored bytes or after deciding
 * its code page, and resolves references to texts kept in a .frx file. Each open discards the
 * announcement and the stored texts of the file before, so both belong to the file opened last.
 * Announcing is a separate step after opening.
 */
#include "listing/form_source.h"

#include <utility>

namespace zelnor::listing {

bool isReadAsStored(std::string_view firstBytes) {
    // The two byte pairs are the UTF-16 byte order marks, little-endian and big-endian.
    return !firstBytes.starts_with("\xFF\xFE") && !firstBytes.starts_with("\xFE\xFF");
}

StoredTexts::StoredTexts(const std::string& formPath, base::FrxBounds bounds,
                         std::unique_ptr<base::Decoder> toUtf8, base::RunFeedback& feedback)
    : m_frx(formPath, std::move(bounds)), m_toUtf8(std::move(toUtf8)), m_feedback(feedback) {}

std::optional<std::string> StoredTexts::textOf(std::string_view value, bool keepLineBreaks) {
    const auto reference = base::parseFrxReference(value);
    if (!reference)
        return std::nullopt;
    std::string problem;
    auto bytes = m_frx.read(*reference, problem);
    if (!bytes) {
        // Both failures return nothing, but only a reference that could not be read gives a
        // warning; a value that is no reference passes silently.
        m_feedback.showWarning(m_frx.warning(*reference, problem));
        return std::nullopt;
    }
    // Without a decoder the bytes stay as stored, which is the case for a form that was itself
    // read as stored.
    if (m_toUtf8)
        *bytes = m_toUtf8->toUtf8(*bytes);
    if (keepLineBreaks)
        return bytes;
    return base::replaceLineBreaks<char>(*bytes, " ");
}

FormOpener::FormOpener(FormReading reading, base::RunFeedback& feedback, base::FrxBounds frxBounds)
    : m_reading(std::move(reading)), m_feedback(feedback), m_frxBounds(std::move(frxBounds)) {}

std::unique_ptr<base::LineReader> FormOpener::open(const std::string& path) {
    m_announcement.reset();
    m_storedTexts.reset();
    std::unique_ptr<base::LineReader> lines;
    std::unique_ptr<base::Decoder> textsToUtf8;
    if (!m_reading.utf8) {
        lines = std::make_unique<base::LineReader>(path);
        if (!isReadAsStored(lines->firstBytes())) {
            lines.reset();
            std::string bytes = base::readFormFile(path);
            const base::CodePage codePage = base::decideCodePage(bytes, path, std::nullopt, m_folders);
            base::ScannedBytes scanned = base::scannedBytes(std::move(bytes), codePage);
            lines = std::make_unique<base::LineReader>(path, std::move(scanned.bytes));
            textsToUtf8 = std::make_unique<base::Decoder>(codePage.encoding);
            m_announcement = path + ": " + codePage.describe() + "; its texts are written as UTF-8";
        }
    } else {
        std::string bytes = base::readFormFile(path);
        const base::CodePage codePage = base::decideCodePage(bytes, path, m_reading.encoding, m_folders);
        base::ScannedBytes scanned = base::scannedBytes(std::move(bytes), codePage);
        // The form's lines are decoded by the encoding scannedBytes reports, the .frx texts by the
        // one decided for the file; keep the two apart.
        base::Decoder decoder(scanned.encoding);
        lines = std::make_unique<base::LineReader>(path, decoder.toUtf8(scanned.bytes));
        textsToUtf8 = std::make_unique<base::Decoder>(codePage.encoding);
        m_announcement = path + ": " + codePage.describe();
    }
    if (m_reading.resolveFrx)
        m_storedTexts = std::make_unique<StoredTexts>(path, m_frxBounds, std::move(textsToUtf8), m_feedback);
    return lines;
}

void FormOpener::announce() {
    if (m_announcement)
        m_feedback.setStatus(*m_announcement);
    // Cleared once shown, so a second call for the same file says nothing.
    m_announcement.reset();
}

} // namespace zelnor::listing
