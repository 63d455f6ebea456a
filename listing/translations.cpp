#include "listing/translations.h"

#include "base/ascii.h"
#include "base/file_handle.h"
#include "base/file_system.h"
#include "base/run_error.h"
#include "base/temporary_file.h"
#include "base/unicode.h"
#include "forms/code_page.h"
#include "forms/decoder.h"
#include "forms/form_file.h"
#include "forms/form_source.h"
#include "forms/form_writer.h"
#include "forms/frx_text.h"
#include "forms/frx_writer.h"
#include "forms/line_reader.h"
#include "listing/count_files.h"
#include "listing/file_names.h"
#include "listing/line_values.h"
#include "listing/project_file.h"
#include "listing/record_formats.h"
#include "listing/text_list_scanner.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <set>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace zelnor::listing {

namespace {

using base::ErrorNumber;
using base::RunError;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

RunError rowError(ErrorNumber number, const std::string& what, const std::string& path, std::int64_t line) {
    return RunError(number, std::string(base::describe(number)) + ": " + what).locate(path, line);
}

std::int64_t numberOf(std::string_view text, const std::string& path, std::int64_t line, const char* column) {
    std::int64_t number = 0;
    const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (problem != std::errc() || end != text.data() + text.size())
        throw rowError(ErrorNumber::TypeMismatch, std::string("the ") + column + " is no number", path, line);
    return number;
}

// RFC 4180 rows: each a list of fields, with the line each row starts on.
struct CsvRow {
    std::int64_t line = 0;
    std::vector<std::string> fields;
};

std::vector<CsvRow> csvRows(std::string_view bytes, const std::string& path) {
    std::vector<CsvRow> rows;
    std::int64_t line = 1;
    std::size_t at = 0;
    while (at < bytes.size()) {
        CsvRow row{line, {}};
        for (;;) {
            std::string field;
            if (at < bytes.size() && bytes[at] == '"') {
                const std::int64_t opened = line;
                ++at;
                for (;;) {
                    if (at >= bytes.size())
                        throw rowError(ErrorNumber::TypeMismatch, "a quoted field is not closed", path,
                                       opened);
                    if (bytes[at] == '"') {
                        if (at + 1 < bytes.size() && bytes[at + 1] == '"') {
                            field += '"';
                            at += 2;
                            continue;
                        }
                        ++at;
                        break;
                    }
                    if (bytes[at] == '\n')
                        ++line;
                    field += bytes[at++];
                }
                if (at < bytes.size() && bytes[at] != ',' && bytes[at] != '\r' && bytes[at] != '\n')
                    throw rowError(ErrorNumber::TypeMismatch, "text follows a quoted field", path, line);
            } else {
                const std::size_t end = bytes.find_first_of(",\r\n", at);
                field = bytes.substr(at, (end == std::string_view::npos ? bytes.size() : end) - at);
                at = end == std::string_view::npos ? bytes.size() : end;
            }
            row.fields.push_back(std::move(field));
            if (at < bytes.size() && bytes[at] == ',') {
                ++at;
                continue;
            }
            break;
        }
        if (at < bytes.size() && bytes[at] == '\r')
            ++at;
        if (at < bytes.size() && bytes[at] == '\n') {
            ++at;
            ++line;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// A JSON object of strings and integers, one listing row.
class JsonRow {
public:
    JsonRow(std::string_view text, const std::string& path, std::int64_t line)
        : m_text(text), m_path(path), m_line(line) {}

    std::map<std::string, std::string> members() {
        std::map<std::string, std::string> members;
        skipSpace();
        expect('{');
        skipSpace();
        if (peek() == '}') {
            ++m_at;
        } else {
            for (;;) {
                skipSpace();
                std::string key = string();
                skipSpace();
                expect(':');
                skipSpace();
                std::string value = peek() == '"' ? string() : number();
                members[std::move(key)] = std::move(value);
                skipSpace();
                if (peek() == ',') {
                    ++m_at;
                    continue;
                }
                expect('}');
                break;
            }
        }
        skipSpace();
        if (m_at != m_text.size())
            fail("text follows the object");
        return members;
    }

private:
    [[noreturn]] void fail(const std::string& what) const {
        throw rowError(ErrorNumber::TypeMismatch, what, m_path, m_line);
    }
    char peek() const { return m_at < m_text.size() ? m_text[m_at] : '\0'; }
    void expect(char character) {
        if (peek() != character)
            fail(std::string("\"") + character + "\" expected at column " + std::to_string(m_at + 1));
        ++m_at;
    }
    void skipSpace() {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\r'))
            ++m_at;
    }
    std::string number() {
        const std::size_t start = m_at;
        if (peek() == '-')
            ++m_at;
        while (peek() >= '0' && peek() <= '9')
            ++m_at;
        if (m_at == start)
            fail("a value is neither a string nor a number");
        return std::string(m_text.substr(start, m_at - start));
    }
    unsigned hex4() {
        if (m_at + 4 > m_text.size())
            fail("a \\u escape is cut short");
        unsigned value = 0;
        const auto [end, problem] =
            std::from_chars(m_text.data() + m_at, m_text.data() + m_at + 4, value, 16);
        if (problem != std::errc() || end != m_text.data() + m_at + 4)
            fail("a \\u escape holds no four hex digits");
        m_at += 4;
        return value;
    }
    std::string string() {
        expect('"');
        std::string out;
        for (;;) {
            if (m_at >= m_text.size())
                fail("a string is not closed");
            const char character = m_text[m_at++];
            if (character == '"')
                return out;
            if (character != '\\') {
                out += character;
                continue;
            }
            const char escape = peek();
            ++m_at;
            switch (escape) {
            case '"':
            case '\\':
            case '/':
                out += escape;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                char32_t value = hex4();
                if (value >= 0xD800 && value <= 0xDBFF && m_text.substr(m_at, 2) == "\\u") {
                    m_at += 2;
                    const unsigned low = hex4();
                    if (low < 0xDC00 || low > 0xDFFF)
                        fail("a \\u escape pairs a high surrogate with no low one");
                    value = 0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00);
                } else if (value >= 0xD800 && value <= 0xDFFF) {
                    fail("a \\u escape is a lone surrogate");
                }
                base::appendUtf8(out, value);
                break;
            }
            default:
                fail("a string holds an unknown escape");
            }
        }
    }

    std::string_view m_text;
    const std::string& m_path;
    std::int64_t m_line;
    std::size_t m_at = 0;
};

// What the current listing of a form holds for one record, and where its texts stand.
struct ListedRecord {
    std::string caption;
    std::string toolTip;
    std::int64_t captionLine = 0;
    std::int64_t toolTipLine = 0;
    std::size_t form = 0; // in ListedForm order
};

struct ListedForm {
    std::string path;     // as the walk listed it
    std::string relative; // below the listed folder, "/" between folders
    std::string encoding; // the page its texts are decoded from
    bool wide = false;    // read from UTF-16 or UTF-32, whose bytes are no lines
    std::size_t markLength = 0;
    // The file as it stood before the listing read it, to tell a form changed since from the one
    // that was read.
    std::optional<struct stat> listedStatus;
};

using RecordKey = std::tuple<std::string, std::int64_t, std::string, std::string, std::int32_t>;

struct CurrentListing {
    forms::FrxBounds frxBounds; // where the .frx files of the forms may lie
    std::vector<ListedForm> forms;
    std::map<std::string, std::size_t> formsByFile; // by the name a listing writes
    std::map<RecordKey, ListedRecord> records;
};

class ListingCollector : public RecordSink {
public:
    explicit ListingCollector(CurrentListing& listing) : m_listing(listing) {}
    void writeRecord(std::string_view, RecordOrigin) override {}
    bool wantsFields() const noexcept override { return true; }
    void writeFields(const RecordFields& fields, std::string_view, RecordOrigin) override {
        std::size_t form = m_listing.forms.size() - 1;
        while (form > 0 && m_listing.forms[form].path != fields.path)
            --form;
        const std::string& file = m_names.at(form);
        m_listing.records.insert_or_assign(RecordKey{file, fields.line, std::string(fields.control),
                                                     std::string(fields.index), fields.column},
                                           ListedRecord{std::string(fields.caption),
                                                        std::string(fields.toolTip), fields.captionLine,
                                                        fields.toolTipLine, form});
    }
    void addName(std::string name) { m_names.push_back(std::move(name)); }

private:
    CurrentListing& m_listing;
    std::vector<std::string> m_names;
};

CurrentListing listCurrentTexts(const ApplyInputs& inputs, std::string& root, base::RunFeedback& feedback) {
    TextListState state;
    state.ListedKinds.kinds = kFormKind | kUserControlKind | kPropertyPageKind | kUserDocumentKind;
    if (isProjectFileName(inputs.folder)) {
        const ProjectListing project = readProject(inputs.folder);
        root = project.root;
        for (const auto& entry : project.entries)
            state.FileList.insert(state.FileList.end() - 1, entry.path);
    } else {
        CountFiles(inputs.folder, -1, state, feedback);
        if (state.FolderMissing)
            throw RunError(ErrorNumber::PathNotFound).locate(inputs.folder);
        root = CheckBS(inputs.folder);
    }
    CurrentListing listing;
    // As the listing with --frx bounds them: a link among the .frx files only into the listed tree.
    {
        const base::UniqueFd top(base::openPath(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat info {};
        if (top && ::fstat(top.get(), &info) == 0)
            listing.frxBounds.linksWithin = base::identityOf(info);
    }
    ListingCollector collector(listing);
    base::Int16 controlCount = 0;
    TextListScanner scanner(controlCount, collector);
    forms::FolderDetections folders(root);
    std::unique_ptr<forms::StoredTexts> storedTexts;
    for (std::size_t slot = 1; slot + 1 < state.FileList.size(); ++slot) {
        const std::string& path = state.FileList[slot];
        controlCount = 0;
        try {
            struct stat status {};
            const bool statted = ::stat(path.c_str(), &status) == 0;
            forms::DecidedForm form = forms::readDecidedForm(path, inputs.encoding, folders);
            ListedForm listed{path,
                              path.starts_with(root) ? path.substr(root.size()) : path,
                              form.codePage.encoding,
                              form.scanned.encoding != form.codePage.encoding,
                              form.codePage.markLength,
                              std::nullopt};
            if (statted)
                listed.listedStatus = status;
            const std::string name = escapedFileName(listed.relative);
            listing.formsByFile.emplace(name, listing.forms.size());
            listing.forms.push_back(std::move(listed));
            collector.addName(name);
            forms::Decoder decoder(form.scanned.encoding);
            forms::LineReader lines(path, decoder.toUtf8(form.scanned.bytes));
            if (inputs.resolveFrx) {
                storedTexts = std::make_unique<forms::StoredTexts>(
                    path, listing.frxBounds, std::make_unique<forms::Decoder>(form.codePage.encoding),
                    feedback);
                scanner.setStoredTexts(storedTexts.get());
            }
            scanner.scanFormFile(lines);
        } catch (...) {
            base::rethrowLocated(path, 0);
        }
    }
    scanner.finish();
    return listing;
}

// Whether `inner` is `outer` or lies inside it, both made absolute with their links resolved as
// far as they exist.
bool liesWithin(const std::string& inner, const std::string& outer) {
    std::error_code error;
    const auto innerPath = std::filesystem::weakly_canonical(std::filesystem::absolute(inner), error);
    const auto outerPath = std::filesystem::weakly_canonical(std::filesystem::absolute(outer), error);
    const auto mismatch =
        std::mismatch(outerPath.begin(), outerPath.end(), innerPath.begin(), innerPath.end());
    return mismatch.first == outerPath.end() ||
           (std::next(mismatch.first) == outerPath.end() && mismatch.first->empty());
}

// The folders of `path` below `base` made where missing.
void makeFoldersOf(const std::string& path) {
    const auto folder = std::filesystem::path(path).parent_path();
    if (folder.empty())
        return;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        throw base::fileError(error.value(), true).locate(folder.string());
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Writes `bytes` into a temporary file (its whole content); errors are the system's.
void writeTemporaryBytes(const base::TemporaryFile& temporary, std::string_view bytes) {
    base::UniqueFd file(base::openPath(temporary.path(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (!file)
        throw base::fileError(errno, true);
    std::size_t written = 0;
    if (const int error = base::writeAll(file.get(), bytes, written); error != 0)
        throw base::fileError(error, true);
    if (::close(file.release()) != 0)
        throw base::fileError(errno, true);
}

// Writes `bytes` as the file `target` by the save rules: a temporary file in a private folder beside
// it, renamed over it; a file there keeps its mode, a new one takes `mode` (the form's).
void saveFile(const std::string& target, std::string_view bytes, mode_t mode) {
    struct stat status {};
    std::optional<base::FileOwnership> ownership;
    if (::lstat(target.c_str(), &status) == 0) {
        if (!S_ISREG(status.st_mode))
            throw RunError(ErrorNumber::PathFileAccessError,
                           std::string(base::describe(ErrorNumber::PathFileAccessError)) +
                               ": the target is " + std::string(base::kindName(status.st_mode)) +
                               ", not a file")
                .locate(target);
        ownership = base::FileOwnership{status.st_mode, status.st_uid, status.st_gid};
    } else if (errno != ENOENT) {
        throw base::fileError(errno, true).locate(target);
    } else {
        ownership = base::FileOwnership{mode, ::getuid(), ::getgid()};
    }
    try {
        base::TemporaryFile temporary(folderOf(target), 0600);
        writeTemporaryBytes(temporary, bytes);
        temporary.commit(target, &*ownership);
    } catch (...) {
        base::rethrowLocated(target, 0);
    }
}

struct FormChanges {
    std::vector<forms::ValueChange> values;
    std::map<std::int64_t, std::string> texts; // the text meant for each line, for rows that agree
};

// The longest property line the designer writes; a text that would make one longer is kept in the
// .frx file instead.
constexpr std::size_t kLongestPropertyLine = 255;

// Line `number` (from 1) of `bytes` without its line end, as replacedValues takes it apart; nothing
// past the last line.
std::optional<std::string_view> lineAt(std::string_view bytes, std::int64_t number) {
    std::size_t at = 0;
    for (std::int64_t current = 1; current < number; ++current) {
        const std::size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos)
            return std::nullopt;
        at = end + 1;
    }
    if (number < 1 || at >= bytes.size())
        return std::nullopt;
    const std::size_t end = std::min(bytes.find('\n', at), bytes.size());
    std::string_view line = bytes.substr(at, end - at);
    if (end < bytes.size() && line.ends_with('\r'))
        line.remove_suffix(1);
    return line;
}

// The reference a property line's value holds, if any.
std::optional<forms::FrxReference> referenceOn(std::string_view line) {
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || equals + 4 > line.size())
        return std::nullopt;
    return forms::parseFrxReference(valueOf(line));
}

// The .frx files that the references of a form's description name, in their order.
std::vector<std::string> frxNamesIn(std::string_view bytes) {
    std::vector<std::string> names;
    for (std::int64_t number = 1;; ++number) {
        const auto line = lineAt(bytes, number);
        if (!line || base::startsWithIgnoringAsciiCase(*line, "ATTRIBUTE "))
            return names;
        if (const auto reference = referenceOn(*line))
            names.push_back(reference->fileName);
    }
}

// The .frx file a form keeps its texts and pictures in: the one that the first reference of its
// description names, or, for a form with none, one named after the form file.
std::string frxNameOf(std::string_view bytes, const std::string& formPath) {
    if (const auto names = frxNamesIn(bytes); !names.empty())
        return names.front();
    const std::size_t slash = formPath.rfind('/');
    std::string name = slash == std::string::npos ? formPath : formPath.substr(slash + 1);
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos)
        name.erase(dot);
    return name + ".frx";
}

// A copy of one .frx file with the texts added to it, and where it goes.
struct FrxOutput {
    std::string path;     // the file copied, or the form for a file that is new: its mode is kept
    std::string relative; // below the listed folder, beside its form
    forms::FrxAppender appender;
    bool exists = false; // whether the copy was made from a file, not new
};

// Whether `now` is still the file that `listed` describes: the same file, size and modification time.
bool sameFile(const struct stat& now, const struct stat& listed) {
    return now.st_dev == listed.st_dev && now.st_ino == listed.st_ino && now.st_size == listed.st_size &&
           now.st_mtim.tv_sec == listed.st_mtim.tv_sec && now.st_mtim.tv_nsec == listed.st_mtim.tv_nsec &&
           S_ISREG(now.st_mode);
}

RunError changedSinceListed(const std::string& path) {
    return RunError(ErrorNumber::PathFileAccessError,
                    std::string(base::describe(ErrorNumber::PathFileAccessError)) +
                        ": the form changed since it was listed")
        .locate(path);
}

// One file to be replaced in its folder (the file the listing read, a link's target and not the
// link), its new bytes complete in a temporary file beside it, and what it must still be when the
// rename comes: a form as it stood before the listing read it, a .frx file holding the bytes its
// copy was made from, a new .frx file still missing.
struct Replacement {
    std::string path;     // as the listing reached it, for messages
    std::string relative; // below the listed folder
    std::string target;
    std::optional<struct stat> listedStatus;
    std::optional<std::string> listedBytes;
    std::unique_ptr<base::TemporaryFile> temporary;
};

std::string joinedNames(const std::vector<Replacement>& replacements, std::size_t from, std::size_t to) {
    std::string names;
    for (std::size_t at = from; at < to; ++at)
        names += (names.empty() ? "" : ", ") + replacements[at].relative;
    return names.empty() ? std::string("none") : names;
}

// `path` with the links of its folders and of its own name resolved, where it exists; a missing
// file (a new .frx file) in its resolved folder.
std::string resolvedTarget(const std::string& path, bool exists) {
    std::error_code error;
    if (exists) {
        const auto target = std::filesystem::canonical(path, error);
        if (error)
            throw base::fileError(error.value(), true);
        return target.string();
    }
    const std::string folder = folderOf(path);
    const auto resolved = std::filesystem::canonical(folder.empty() ? "." : folder, error);
    if (error)
        throw base::fileError(error.value(), true);
    return (resolved / path.substr(folder.size())).string();
}

void writeTemporary(Replacement& replacement, std::string_view bytes, const base::FileOwnership& ownership) {
    replacement.temporary = std::make_unique<base::TemporaryFile>(folderOf(replacement.target), 0600);
    writeTemporaryBytes(*replacement.temporary, bytes);
    replacement.temporary->complete(&ownership);
}

bool stillAsRead(const Replacement& replacement) {
    struct stat now {};
    const bool found = replacement.temporary->targetStatus(replacement.target, now);
    if (replacement.listedStatus)
        return found && sameFile(now, *replacement.listedStatus);
    if (!replacement.listedBytes)
        return !found && errno == ENOENT;
    if (!found || !S_ISREG(now.st_mode))
        return false;
    try {
        return forms::readFormFile(replacement.target) == *replacement.listedBytes;
    } catch (...) {
        return false;
    }
}

RunError fileChanged(const Replacement& replacement) {
    return RunError(ErrorNumber::PathFileAccessError,
                    std::string(base::describe(ErrorNumber::PathFileAccessError)) +
                        (replacement.listedStatus  ? ": the form changed since it was listed"
                         : replacement.listedBytes ? ": the .frx file changed since it was read"
                                                   : ": a file of this name was made meanwhile"))
        .locate(replacement.path);
}

// Replaces the changed .frx files and forms in the listed folder itself, the .frx files first (as
// the output folder receives them). Every new file is complete in its temporary file, and every
// file checked to be as it was read, before the first rename; a rename that fails then leaves the
// files renamed before it replaced and the others as they were, and the error names both. A form
// reached through a link is replaced where the link leads, as the listing read it there, and the
// link stays.
void replaceInPlace(const CurrentListing& listing, const std::map<std::string, FrxOutput>& frxOutputs,
                    const std::vector<std::pair<std::size_t, std::string>>& rewritten, bool verbose,
                    base::RunFeedback& feedback) {
    // Each pending file holds its folders open until the renames.
    base::raiseOpenFileLimit();
    std::vector<Replacement> replacements;
    for (const auto& [relative, frx] : frxOutputs) {
        if (!frx.appender.appended())
            continue;
        // A new file sits beside its form; frx.path is then the form, whose mode it takes.
        const std::string path =
            frx.exists ? frx.path : folderOf(frx.path) + relative.substr(folderOf(relative).size());
        try {
            Replacement replacement{path,         relative,     resolvedTarget(path, frx.exists),
                                    std::nullopt, std::nullopt, nullptr};
            struct stat status {};
            if (::stat(frx.path.c_str(), &status) != 0)
                throw base::fileError(errno, true);
            if (frx.exists)
                replacement.listedBytes = std::string(frx.appender.existing());
            writeTemporary(replacement, frx.appender.bytes(),
                           base::FileOwnership{status.st_mode, status.st_uid, status.st_gid});
            replacements.push_back(std::move(replacement));
        } catch (...) {
            base::rethrowLocated(path, 0);
        }
    }
    for (const auto& [formSlot, bytes] : rewritten) {
        const ListedForm& form = listing.forms[formSlot];
        try {
            if (!form.listedStatus || !S_ISREG(form.listedStatus->st_mode))
                throw changedSinceListed(form.path);
            Replacement replacement{form.path,         form.relative, resolvedTarget(form.path, true),
                                    form.listedStatus, std::nullopt,  nullptr};
            const struct stat& listed = *form.listedStatus;
            writeTemporary(replacement, bytes,
                           base::FileOwnership{listed.st_mode, listed.st_uid, listed.st_gid});
            replacements.push_back(std::move(replacement));
        } catch (...) {
            base::rethrowLocated(form.path, 0);
        }
    }
    // Two names of one file (a link to another listed form) would have the second rename find the
    // file changed by the first.
    std::map<std::string, const Replacement*> targets;
    for (const Replacement& replacement : replacements) {
        const auto [other, added] = targets.emplace(replacement.target, &replacement);
        if (!added)
            throw RunError(ErrorNumber::PathFileAccessError,
                           std::string(base::describe(ErrorNumber::PathFileAccessError)) + ": the file is " +
                               other->second->relative + " under another name; nothing was replaced")
                .locate(replacement.path);
    }
    feedback.setStatus("Replacing " + std::to_string(replacements.size()) + " files");
    // All are checked before the first rename, so that a file edited meanwhile stops the run while
    // nothing is replaced yet; each is checked again just before its own rename.
    std::int64_t changed = 0;
    for (const Replacement& replacement : replacements)
        if (!stillAsRead(replacement)) {
            feedback.showMessage(fileChanged(replacement).message());
            ++changed;
        }
    if (changed > 0)
        throw RunError(ErrorNumber::PathFileAccessError,
                       std::string(base::describe(ErrorNumber::PathFileAccessError)) + ": " +
                           std::to_string(changed) + (changed == 1 ? " file" : " files") +
                           " changed since read; nothing was replaced");
    for (std::size_t at = 0; at < replacements.size(); ++at) {
        Replacement& replacement = replacements[at];
        try {
            if (!stillAsRead(replacement))
                throw fileChanged(replacement);
            replacement.temporary->replace(replacement.target);
            replacement.temporary.reset();
        } catch (...) {
            RunError error = base::currentRunError();
            // A private folder whose parent became read-only cannot be removed: the user is told
            // where it is.
            std::string leftBehind;
            for (std::size_t rest = at; rest < replacements.size(); ++rest)
                if (!replacements[rest].temporary->discard())
                    leftBehind += "; left behind: " + replacements[rest].temporary->shownFolder();
            throw RunError(error.errorNumber(),
                           error.description() + "; replaced: " + joinedNames(replacements, 0, at) +
                               "; not replaced: " + joinedNames(replacements, at, replacements.size()) +
                               leftBehind)
                .locate(replacement.path);
        }
        if (verbose)
            feedback.setStatus("Replaced " + replacement.path);
    }
}

} // namespace

std::vector<TranslationRow> parseTranslations(std::string_view bytes, const std::string& path) {
    if (bytes.starts_with(kByteOrderMark))
        bytes.remove_prefix(kByteOrderMark.size());
    std::vector<TranslationRow> rows;
    if (bytes.starts_with('{')) {
        std::int64_t line = 0;
        std::size_t at = 0;
        while (at < bytes.size()) {
            ++line;
            const std::size_t end = bytes.find('\n', at);
            const std::string_view text =
                bytes.substr(at, (end == std::string_view::npos ? bytes.size() : end) - at);
            at = end == std::string_view::npos ? bytes.size() : end + 1;
            if (text.find_first_not_of(" \t\r") == std::string_view::npos)
                continue;
            auto members = JsonRow(text, path, line).members();
            for (const char* key : {"file", "line", "control", "index", "column", "caption", "tooltip"})
                if (!members.contains(key))
                    throw rowError(ErrorNumber::TypeMismatch, std::string("the row has no \"") + key + "\"",
                                   path, line);
            rows.push_back({line, members["file"], numberOf(members["line"], path, line, "line"),
                            members["control"], members["index"],
                            static_cast<std::int32_t>(numberOf(members["column"], path, line, "column")),
                            members["caption"], members["tooltip"]});
        }
        return rows;
    }
    const auto csv = csvRows(bytes, path);
    if (csv.empty() || csv.front().fields.size() != 9)
        throw rowError(ErrorNumber::TypeMismatch,
                       "the header row is not \"" + std::string(csvHeader()) + "\"", path, 1);
    std::string header;
    for (const auto& field : csv.front().fields)
        header += (header.empty() ? "" : ",") + field;
    if (header != csvHeader())
        throw rowError(ErrorNumber::TypeMismatch,
                       "the header row is not \"" + std::string(csvHeader()) + "\"", path, 1);
    for (std::size_t at = 1; at < csv.size(); ++at) {
        const CsvRow& row = csv[at];
        if (row.fields.size() == 1 && row.fields.front().empty())
            continue; // a blank line
        if (row.fields.size() != 9)
            throw rowError(ErrorNumber::TypeMismatch,
                           "the row has " + std::to_string(row.fields.size()) + " fields, not 9", path,
                           row.line);
        const auto& fields = row.fields;
        rows.push_back({row.line, fields[0], numberOf(fields[1], path, row.line, "line"), fields[4],
                        fields[5], static_cast<std::int32_t>(numberOf(fields[6], path, row.line, "column")),
                        fields[7], fields[8]});
    }
    return rows;
}

ApplyResult applyTranslations(const ApplyInputs& inputs, base::RunFeedback& feedback) {
    ApplyResult result;
    base::BusyPointer busy(feedback);
    try {
        if (inputs.folder.empty())
            throw base::emptyFieldError("FOLDER");
        if (inputs.translations.empty())
            throw base::emptyFieldError("TRANSLATIONS");
        if (!inputs.check && !inputs.inPlace && inputs.outputFolder.empty())
            throw base::emptyFieldError("OUTFOLDER");
        if (inputs.inPlace && !inputs.outputFolder.empty())
            throw RunError(ErrorNumber::InvalidProcedureCall,
                           std::string(base::describe(ErrorNumber::InvalidProcedureCall)) +
                               ": an output folder and in-place replacement exclude each other");
        const auto rows = parseTranslations(forms::readFormFile(inputs.translations), inputs.translations);
        std::string root;
        const CurrentListing listing = listCurrentTexts(inputs, root, feedback);
        if (!inputs.check && !inputs.inPlace && liesWithin(inputs.outputFolder, root))
            throw RunError(ErrorNumber::PathFileAccessError,
                           std::string(base::describe(ErrorNumber::PathFileAccessError)) +
                               ": the output folder is the listed folder or lies inside it")
                .locate(inputs.outputFolder);

        std::int64_t errors = 0;
        const auto report = [&](const std::string& what, const TranslationRow& row) {
            feedback.showMessage(
                rowError(ErrorNumber::InvalidProcedureCall, what, inputs.translations, row.sourceLine)
                    .message());
            ++errors;
        };
        std::set<RecordKey> seen;
        std::map<std::size_t, FormChanges> changes;
        std::map<std::string, std::unique_ptr<forms::Encoder>> encoders;
        std::map<std::size_t, std::string> formBytes; // the changed forms, without a byte order mark
        const auto bytesOf = [&](std::size_t formSlot) -> const std::string& {
            auto [known, added] = formBytes.try_emplace(formSlot);
            if (added) {
                const ListedForm& form = listing.forms[formSlot];
                known->second = forms::readFormFile(form.path).substr(form.markLength);
            }
            return known->second;
        };
        // Keyed by the path below the listed folder, so that forms sharing a .frx file add their texts
        // to one copy of it.
        std::map<std::string, FrxOutput> frxOutputs;
        std::map<std::string, forms::FrxTexts> frxFolders; // by the folder of the form
        const auto frxOutputFor = [&](std::size_t formSlot, const std::string& fileName,
                                      std::string& problem) -> FrxOutput* {
            const ListedForm& form = listing.forms[formSlot];
            // The name must come back from the reference, and be one the listing looks up.
            const auto readBack = forms::parseFrxReference(forms::frxReferenceValue(fileName, 0));
            problem = forms::frxNameRefusal(fileName);
            if (problem.empty() && (!readBack || readBack->fileName != fileName))
                problem = "no reference can name it";
            if (!problem.empty())
                return nullptr;
            auto& texts =
                frxFolders.try_emplace(folderOf(form.path), form.path, listing.frxBounds).first->second;
            const auto file = texts.file(fileName);
            if (!file.contents && file.exists) {
                problem = file.problem;
                return nullptr;
            }
            // A new file in place of a missing one would give the form's other references to it
            // whatever lands at their offsets.
            if (!file.contents) {
                for (const auto& named : frxNamesIn(bytesOf(formSlot))) {
                    if (base::equalIgnoringAsciiCase(named, fileName)) {
                        problem = "the form refers to it, and no such file can be read";
                        return nullptr;
                    }
                }
            }
            const std::string name = file.contents ? file.name : fileName;
            const std::string relative = folderOf(form.relative) + name;
            auto known = frxOutputs.find(relative);
            if (known == frxOutputs.end())
                known =
                    frxOutputs
                        .emplace(relative,
                                 FrxOutput{file.contents ? folderOf(form.path) + name : form.path, relative,
                                           forms::FrxAppender(file.contents ? *file.contents : std::string()),
                                           file.contents != nullptr})
                        .first;
            return &known->second;
        };
        for (const TranslationRow& row : rows) {
            RecordKey key{row.file, row.line, row.control, row.index, row.column};
            if (!seen.insert(key).second) {
                report("the row for " + row.file + ", line " + std::to_string(row.line) + ", " + row.control +
                           " is given twice",
                       row);
                continue;
            }
            if (!listing.formsByFile.contains(row.file)) {
                report("no form file " + row.file + " is listed under " + inputs.folder, row);
                continue;
            }
            const auto found = listing.records.find(key);
            if (found == listing.records.end()) {
                report("line " + std::to_string(row.line) + " of " + row.file + " no longer holds " +
                           row.control + (row.index.empty() ? "" : "(" + row.index + ")") +
                           (row.column > 0 ? " column " + std::to_string(row.column) : "") +
                           " (the form changed since it was listed)",
                       row);
                continue;
            }
            const ListedRecord& record = found->second;
            const ListedForm& form = listing.forms[record.form];
            for (const auto& [text, listed, line, property] :
                 {std::tuple{&row.caption, &record.caption, record.captionLine, "caption"},
                  std::tuple{&row.toolTip, &record.toolTip, record.toolTipLine, "tool tip"}}) {
                // A spreadsheet program saves a cell's line breaks as LF; the designer's are CR LF.
                const std::string meant = text->find_first_of("\r\n") == std::string::npos
                                              ? *text
                                              : forms::replaceLineBreaks<char>(*text, "\r\n");
                if (meant == *listed)
                    continue;
                const std::string where =
                    form.relative + ", line " + std::to_string(line) + ", " + row.control;
                if (line == 0) {
                    report("the " + std::string(property) + " of " + row.control +
                               " stands on no line of its own to change",
                           row);
                    continue;
                }
                if (form.wide) {
                    report(form.relative + " is stored as " + form.encoding + ", which is not written back",
                           row);
                    continue;
                }
                auto& encoder = encoders[form.encoding];
                if (!encoder)
                    encoder = std::make_unique<forms::Encoder>(form.encoding);
                const auto encoded = encoder->encode(meant);
                if (encoded.unencodable) {
                    report(form.encoding + " cannot hold the character " +
                               forms::describeCharacter(*encoded.unencodable) + " (" + where + ")",
                           row);
                    continue;
                }
                FormChanges& formChanges = changes[record.form];
                const auto [given, added] = formChanges.texts.emplace(line, meant);
                if (!added) {
                    if (given->second != meant)
                        report("another row gives line " + std::to_string(line) + " of " + form.relative +
                                   " another text",
                               row);
                    continue;
                }
                const std::string_view lineText = lineAt(bytesOf(record.form), line).value_or("");
                // With resolveFrx the listed text is the one stored, and the edit goes where it is.
                const auto reference = inputs.resolveFrx && forms::setsStoredText(lineText)
                                           ? referenceOn(lineText)
                                           : std::nullopt;
                std::string value = forms::quotedFormValue(encoded.bytes);
                const bool lineBreak = meant.find('\n') != std::string::npos;
                const std::size_t equals = lineText.find('=');
                const bool tooLong =
                    equals != std::string_view::npos && equals + 4 + value.size() > kLongestPropertyLine;
                if (reference || lineBreak || tooLong) {
                    const std::string why = lineBreak
                                                ? "holds a line break, which no property line can hold"
                                                : "would make its line longer than " +
                                                      std::to_string(kLongestPropertyLine) + " characters";
                    if (!reference && !forms::setsStoredText(lineText)) {
                        report("the " + std::string(property) + " for " + where + " " + why +
                                   ", and only a caption or tool tip is read from a .frx file",
                               row);
                        continue;
                    }
                    if (!reference && !base::endsWithIgnoringAsciiCase(form.path, ".FRM")) {
                        report("the " + std::string(property) + " for " + where + " " + why +
                                   ", and only a .frm form keeps its texts in a .frx file",
                               row);
                        continue;
                    }
                    const std::string fileName =
                        reference ? reference->fileName : frxNameOf(bytesOf(record.form), form.path);
                    std::string problem;
                    FrxOutput* frx = frxOutputFor(record.form, fileName, problem);
                    const auto offset = frx ? frx->appender.append(encoded.bytes, problem) : std::nullopt;
                    if (!offset) {
                        report("the " + std::string(property) + " for " + where + " cannot be stored in " +
                                   fileName + " (" + problem + ")",
                               row);
                        continue;
                    }
                    value = forms::frxReferenceValue(fileName, *offset);
                }
                formChanges.values.push_back({line, std::move(value)});
            }
        }
        if (errors > 0)
            throw RunError(ErrorNumber::InvalidProcedureCall, std::to_string(errors) +
                                                                  (errors == 1 ? " row" : " rows") +
                                                                  " in error; nothing was written")
                .locate(inputs.translations);

        // Every form is rewritten in memory before the first is saved, so that a form that cannot be
        // rewritten leaves the output folder as it was.
        std::vector<std::pair<std::size_t, std::string>> rewritten;
        for (const auto& [formSlot, formChanges] : changes) {
            const ListedForm& form = listing.forms[formSlot];
            result.texts += static_cast<std::int64_t>(formChanges.values.size());
            ++result.forms;
            if (inputs.check)
                continue;
            const std::string bytes = forms::readFormFile(form.path);
            try {
                rewritten.emplace_back(
                    formSlot, bytes.substr(0, form.markLength) +
                                  forms::replacedValues(std::string_view(bytes).substr(form.markLength),
                                                        formChanges.values));
            } catch (...) {
                base::rethrowLocated(form.path, 0);
            }
        }
        if (result.texts == 0) {
            feedback.setStatus("Nothing to change");
            result.finished = true;
            return result;
        }
        if (inputs.check) {
            feedback.setStatus(std::to_string(result.texts) + " texts in " + std::to_string(result.forms) +
                               " form files");
            result.finished = true;
            return result;
        }
        if (inputs.inPlace) {
            replaceInPlace(listing, frxOutputs, rewritten, inputs.verbose, feedback);
        } else {
            // The .frx copies go first: their old bytes stand as they were, so a form saved before or
            // without its new one still reads every text it read, while a new form whose .frx copy is not
            // saved would refer past the old file's end.
            for (const auto& [relative, frx] : frxOutputs) {
                if (!frx.appender.appended())
                    continue;
                struct stat status {};
                const mode_t mode = ::stat(frx.path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0644;
                const std::string target = CheckBS(inputs.outputFolder) + relative;
                makeFoldersOf(target);
                saveFile(target, frx.appender.bytes(), mode);
            }
            for (const auto& [formSlot, bytes] : rewritten) {
                const ListedForm& form = listing.forms[formSlot];
                struct stat status {};
                const mode_t mode = ::stat(form.path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0644;
                const std::string target = CheckBS(inputs.outputFolder) + form.relative;
                makeFoldersOf(target);
                saveFile(target, bytes, mode);
            }
        }
        feedback.setStatus(std::to_string(result.texts) + " texts changed in " +
                           std::to_string(result.forms) + " form files");
        result.finished = true;
        return result;
    } catch (...) {
        feedback.showMessage(base::currentRunError().message());
    }
    return result;
}

} // namespace zelnor::listing
