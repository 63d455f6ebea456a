/*
 * Prepares a form for the text listing, either as its stored bytes or converted to UTF-8.
 * FormOpener::open() tries the stored route first unless UTF-8 is wanted; otherwise it reads the
 * whole file and lets decodeForm() choose the page and convert. Both routes end in
 * openedElsewhere(), which replaces the announcement and the StoredTexts of the previous form. The
 * caller then shows the announcement through announce() and resolves .frx references through
 * storedTexts().
 */
#include "forms/form_source.h"

#include <algorithm>
#include <utility>

namespace zelnor::forms {

// The UTF-32 little-endian mark begins with FF FE, so the first test covers it too. The big-endian
// one starts with zero bytes and needs its length given, or the literal would end at once. A UTF-8
// mark does not prevent reading as stored.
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
    // Conversion comes before the line breaks are replaced, so the replacement works on UTF-8
    // whenever there is a decoder. Without one the bytes stay in the form's page.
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

DecodedForm decodeForm(const std::string& path, std::string_view bytes, const FormReading& reading,
                       FolderDetections& folders) {
    return decodeForm(path, bytes, scanDescription(bytes), reading, folders);
}

DecodedForm decodeForm(const std::string& path, std::string_view bytes, const DescriptionScan& scan,
                       const FormReading& reading, FolderDetections& folders) {
    // A given encoding counts for the UTF-8 listing alone; otherwise the page is decided from the
    // form.
    const std::optional<std::string> given = reading.utf8 ? reading.encoding : std::nullopt;
    const std::string_view description = scan.description;
    CodePage codePage = decideCodePage(bytes, scan, path, given, folders);
    // As scannedBytes makes them, without a copy of the form: a wide encoding is read as the UTF-8
    // it converts to, the others as they are stored, without their byte order mark.
    const std::string_view stored = bytes.substr(std::min(codePage.markLength, bytes.size()));
    DecodedForm form;
    if (isWideEncoding(codePage.encoding)) {
        std::string scanned = decoderOfThisThread(codePage.encoding).toUtf8(stored);
        form.lines = reading.utf8 ? decoderOfThisThread("UTF-8").toUtf8(scanned) : std::move(scanned);
    } else if (reading.utf8) {
        Decoder& decoder = decoderOfThisThread(codePage.encoding);
        // Where ASCII bytes keep their meaning, line ends can be found in the raw bytes, so the
        // form can be cut at a byte offset and the rest decoded later.
        if (decoder.keepsAscii()) {
            // After its description a form holds its code, which no scan reads: the form's end
            // line is the last line of its description.
            const std::size_t end = std::max(description.size(), codePage.markLength);
            const std::string_view head = bytes.substr(codePage.markLength, end - codePage.markLength);
            if (codePage.markLength == 0 && scan.nonAsciiBytes == 0)
                form.bytesAreLines = true;
            else
                form.lines = decoder.toUtf8(head);
            // Counts from the start of the file, mark included, because the reader is given the
            // whole of `bytes`.
            form.undecodedFrom = end;
        } else {
            form.lines = decoder.toUtf8(stored);
        }
    } else {
        form.lines = std::string(stored);
    }
    form.announcement = path + ": " + codePage.describe();
    if (!reading.utf8)
        form.announcement += "; its texts are written as UTF-8";
    // Moved out last: the decoders and describe() above still need the name.
    form.textsEncoding = std::move(codePage.encoding);
    return form;
}

std::unique_ptr<LineReader> FormOpener::open(const std::string& path) {
    // Cleared before anything can throw, so a failed open leaves nothing of the previous form
    // behind.
    m_announcement.reset();
    m_storedTexts.reset();
    std::unique_ptr<LineReader> lines;
    if (!m_reading.utf8) {
        lines = std::make_unique<LineReader>(path);
        if (isReadAsStored(lines->firstBytes())) {
            openedElsewhere(path, std::nullopt, std::nullopt);
            return lines;
        }
        // Lets go of the first reader before the file is read again from the start, this time
        // whole.
        lines.reset();
    }
    std::string bytes = readFormFile(path);
    DecodedForm form = decodeForm(path, bytes, m_reading, m_folders);
    if (form.undecodedFrom) {
        // The bytes can be moved although they were just decoded, as `form` owns its strings and
        // refers to the rest by offset.
        lines = std::make_unique<LineReader>(path, std::move(bytes));
        lines->serveDecoded(*form.undecodedFrom,
                            form.bytesAreLines ? std::nullopt
                                               : std::optional<std::string>(std::move(form.lines)),
                            form.textsEncoding);
    } else {
        lines =
            std::make_unique<LineReader>(path, form.bytesAreLines ? std::move(bytes) : std::move(form.lines));
    }
    openedElsewhere(path, std::move(form.announcement), form.textsEncoding);
    return lines;
}

void FormOpener::openedElsewhere(const std::string& path, std::optional<std::string> announcement,
                                 const std::optional<std::string>& textsEncoding) {
    m_announcement = std::move(announcement);
    m_storedTexts.reset();
    // Built anew for each form, because the .frx references are resolved beside its path and in
    // its page. No page given means no decoder, and the texts pass through as stored.
    if (m_reading.resolveFrx)
        m_storedTexts = std::make_unique<StoredTexts>(
            path, m_frxBounds, textsEncoding ? std::make_unique<Decoder>(*textsEncoding) : nullptr,
            m_feedback);
}

void FormOpener::announce() {
    if (m_announcement)
        m_feedback.setStatus(*m_announcement);
    // Forgotten once shown, so a second call does nothing.
    m_announcement.reset();
}

} // namespace zelnor::forms
