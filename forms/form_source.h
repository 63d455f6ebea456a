#pragma once
// How the text listing reads each form file: as the bytes it stores (the listing's defined form), or,
// for the UTF-8 listing, decoded from the form's code page. A form stored as UTF-16 or UTF-32 is always read
// as UTF-8, since its bytes cannot be written as they stand.
#include "base/run_feedback.h"
#include "forms/code_page.h"
#include "forms/decoder.h"
#include "forms/frx_text.h"
#include "forms/line_reader.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zelnor::forms {

struct FormReading {
    bool utf8 = false;                   // decode every form and write UTF-8
    std::optional<std::string> encoding; // with utf8: the code page of every form, not decided
    bool resolveFrx = false;             // captions and tool tips stored in .frx files as their text

    bool operator==(const FormReading&) const = default;
};

// The texts of one form stored in the .frx files beside it, as the listing writes them: in the
// listing's encoding, each line break one space, since a record is one line.
class StoredTexts {
public:
    StoredTexts(const std::string& formPath, FrxBounds bounds, std::unique_ptr<Decoder> toUtf8,
                base::RunFeedback& feedback);

    // The text a property value refers to; nothing when it refers to none, or to one that cannot be
    // read (then after one warning). With `keepLineBreaks` its line breaks stay as they are.
    std::optional<std::string> textOf(std::string_view value, bool keepLineBreaks = false);

private:
    FrxTexts m_frx;
    std::unique_ptr<Decoder> m_toUtf8;
    base::RunFeedback& m_feedback;
};

// Whether a form whose file begins with `firstBytes` is listed as the bytes it stores when the
// listing is not the UTF-8 one: all but those whose byte order mark says UTF-16 or UTF-32.
bool isReadAsStored(std::string_view firstBytes);

// A form that is not listed as the bytes it stores, as the scanner reads it: its lines in UTF-8, the
// status text that tells its code page, and that page, in which its .frx texts are stored.
struct DecodedForm {
    // Empty when `bytesAreLines`.
    std::string lines;
    // The lines are the form's bytes as they are, which its page gives back unchanged (all of them
    // ASCII): no copy of them is made.
    bool bytesAreLines = false;
    // In a page whose lines end in the bytes' own line ends, only the lines of the description
    // (up to its first attribute line: descriptionOf) are decoded, as a scan reads no further than
    // the form's end line before it: `lines` (or the bytes, with `bytesAreLines`) are those up to
    // here, and the reader decodes the rest if it is read (LineReader::serveDecoded). Nothing when
    // `lines` hold the whole form.
    std::optional<std::size_t> undecodedFrom;
    std::string announcement;
    std::string textsEncoding;
};

// Decides the code page of the form at `path`, whose file `bytes` holds whole, and converts it, as
// FormOpener::open does for `reading` with a form that is not read as the bytes it stores. Several
// threads may decode at once with one `folders`. Throws the error of an unknown page given. The
// lines are made straight from `bytes`, which the caller may free as soon as this returns unless
// `undecodedFrom` says the reader of the lines still needs them: at no time are there more than
// the bytes and the lines, and the converters' buffers of one line.
DecodedForm decodeForm(const std::string& path, std::string_view bytes, const FormReading& reading,
                       FolderDetections& folders);
// The same for `bytes` whose description the caller has scanned already (scanDescription).
DecodedForm decodeForm(const std::string& path, std::string_view bytes, const DescriptionScan& scan,
                       const FormReading& reading, FolderDetections& folders);

class FormOpener {
public:
    // With reading.resolveFrx, each form's .frx files are read within `frxBounds`.
    // A form with too little text of its own is decided with the forms beside it and in the folders
    // above, up to `listedFolder`.
    FormOpener(FormReading reading, base::RunFeedback& feedback, FrxBounds frxBounds = {},
               std::optional<std::string> listedFolder = std::nullopt);

    // Opens the form file at `path` for the scanner (errors name the file); what was decided about
    // its code page, if anything, is shown by announce().
    std::unique_ptr<LineReader> open(const std::string& path);

    // Takes the form at `path`, opened elsewhere (read ahead by a worker), in the place of open():
    // decoded, with the announcement and the texts' page decodeForm gave it; without them, read as
    // the bytes it stores.
    void openedElsewhere(const std::string& path, std::optional<std::string> announcement,
                         const std::optional<std::string>& textsEncoding);

    // The folder evidence open() decides with; it may be shared with the threads that decide
    // forms on their own (decodeForm).
    FolderDetections& folders() noexcept { return m_folders; }

    // Shows the code page decided for the form opened last, once.
    void announce();

    // The stored texts of the form opened last, when they are to be resolved.
    StoredTexts* storedTexts() noexcept { return m_storedTexts.get(); }

private:
    FormReading m_reading;
    base::RunFeedback& m_feedback;
    FrxBounds m_frxBounds;
    FolderDetections m_folders;
    std::optional<std::string> m_announcement;
    std::unique_ptr<StoredTexts> m_storedTexts;
};

} // namespace zelnor::forms
