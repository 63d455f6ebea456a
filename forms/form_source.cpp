#include "forms/form_source.h"

#include <utility>

namespace zelnor::forms {

bool isReadAsStored(std::string_view firstBytes) {
    return !firstBytes.starts_with("\xFF\xFE") && !firstBytes.starts_with("\xFE\xFF") &&
           !firstBytes.starts_with(std::string_view("\0\0\xFE\xFF", 4));
}

StoredTexts::StoredTexts(const std::string& formPath, FrxBounds bounds, std::unique_ptr<Decoder> toUtf8,
                         base::RunFeedback& feedback)
    : m_frx(formPath, std::move(bounds)), m_toUtf8(std::move(toUtf8)), m_feedback(feedback) {}

std::optional<std::string> StoredTexts::textOf(std::string_view value, bool keepLineBreaks) {
    const auto reference = parseFrxReference(value);
    if (!reference)
        return std::nullopt;
    std::string problem;
    auto bytes = m_frx.read(*reference, problem);
    if (!bytes) {
        m_feedback.showWarning(m_frx.warning(*reference, problem));
        return std::nullopt;
    }
    if (m_toUtf8)
        *bytes = m_toUtf8->toUtf8(*bytes);
    if (keepLineBreaks)
        return bytes;
    return replaceLineBreaks<char>(*bytes, " ");
}

FormOpener::FormOpener(FormReading reading, base::RunFeedback& feedback, FrxBounds frxBounds,
                       std::optional<std::string> listedFolder)
    : m_reading(std::move(reading)), m_feedback(feedback), m_frxBounds(std::move(frxBounds)),
      m_folders(std::move(listedFolder)) {}

std::unique_ptr<LineReader> FormOpener::open(const std::string& path) {
    m_announcement.reset();
    m_storedTexts.reset();
    std::unique_ptr<LineReader> lines;
    std::unique_ptr<Decoder> textsToUtf8;
    if (!m_reading.utf8) {
        lines = std::make_unique<LineReader>(path);
        if (!isReadAsStored(lines->firstBytes())) {
            lines.reset();
            DecidedForm form = readDecidedForm(path, std::nullopt, m_folders);
            lines = std::make_unique<LineReader>(path, std::move(form.scanned.bytes));
            textsToUtf8 = std::make_unique<Decoder>(form.codePage.encoding);
            m_announcement = path + ": " + form.codePage.describe() + "; its texts are written as UTF-8";
        }
    } else {
        DecidedForm form = readDecidedForm(path, m_reading.encoding, m_folders);
        Decoder decoder(form.scanned.encoding);
        lines = std::make_unique<LineReader>(path, decoder.toUtf8(form.scanned.bytes));
        textsToUtf8 = std::make_unique<Decoder>(form.codePage.encoding);
        m_announcement = path + ": " + form.codePage.describe();
    }
    if (m_reading.resolveFrx)
        m_storedTexts = std::make_unique<StoredTexts>(path, m_frxBounds, std::move(textsToUtf8), m_feedback);
    return lines;
}

void FormOpener::announce() {
    if (m_announcement)
        m_feedback.setStatus(*m_announcement);
    m_announcement.reset();
}

} // namespace zelnor::forms
