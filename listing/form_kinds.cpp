/*
 * Turns a comma-separated list of extensions into a set of kind bits and back, and tells a file's
 * kind from its name or its first bytes. One table pairs kinds with extensions and drives the list
 * parsing, the list writing and the name lookup, so its order is the order of the written list.
 * The content check does not use the table: it walks the lines of a file's head until the first
 * block decides.
 */
#include "listing/form_kinds.h"

#include "base/ascii.h"
#include "base/file_system.h"
#include "base/text.h"

#include <array>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelnor::listing {

namespace {

struct KindName {
    FormKind kind;
    std::string_view extension;
};

constexpr std::array<KindName, 4> kKindNames{{
    {kFormKind, "frm"},
    {kUserControlKind, "ctl"},
    {kPropertyPageKind, "pag"},
    {kUserDocumentKind, "dob"},
}};

// Enough for the VERSION line and the Object lines of the components a form uses before its first
// block.
constexpr std::size_t kHeadLength = 16 * 1024;

std::string_view trimmedStart(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    return line;
}

} // namespace

std::optional<FormKinds> formKindsNamed(std::string_view list) {
    // Starts from no bits, since a default FormKinds already holds the form kind; "frm,ctl" then
    // gives 1 | 2 = 3, and a repeated name changes nothing.
    FormKinds kinds{0};
    while (true) {
        const auto comma = list.find(',');
        const std::string_view name = list.substr(0, comma);
        bool known = false;
        for (const auto& [kind, extension] : kKindNames) {
            if (name == extension) {
                kinds.kinds |= kind;
                known = true;
            }
        }
        if (!known)
            return std::nullopt;
        if (comma == std::string_view::npos)
            break;
        // A trailing comma leaves an empty list here, whose empty name matches no entry, so "frm,"
        // is refused as a whole.
        list.remove_prefix(comma + 1);
    }
    return kinds;
}

std::string formKindsList(FormKinds kinds) {
    std::string list;
    for (const auto& [kind, extension] : kKindNames) {
        if (!kinds.holds(kind))
            continue;
        if (!list.empty())
            list += ',';
        list += extension;
    }
    return list;
}

std::optional<FormKind> formKindOfName(std::string_view name) {
    // Only the last dot counts: "a.frm.bak" is looked up as BAK and has no kind.
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    const std::string extension = base::upperCasedAscii(name.substr(dot + 1));
    for (const auto& [kind, known] : kKindNames)
        if (extension == base::upperCasedAscii(known))
            return kind;
    return std::nullopt;
}

bool holdsFormDescription(std::string_view firstBytes) {
    bool versionSeen = false;
    while (!firstBytes.empty()) {
        const auto end = firstBytes.find('\n');
        std::string_view line = firstBytes.substr(0, end);
        // Taken off before the line is judged, so each pass shortens the input and a last line
        // without an LF ends the loop.
        firstBytes.remove_prefix(end == std::string_view::npos ? firstBytes.size() : end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        const std::string upper = base::upperCasedAscii(trimmedStart(line));
        if (!versionSeen) {
            if (!upper.starts_with("VERSION "))
                return false;
            versionSeen = true;
            continue;
        }
        if (!upper.starts_with("BEGIN "))
            continue;
        // The class name ends at the first blank, so "Begin VB.Form Form1" leaves VB.FORM;
        // comparing it whole refuses a longer name that merely begins with a known one.
        std::string_view block = trimmedStart(std::string_view(upper).substr(6));
        block = block.substr(0, block.find_first_of(" \t"));
        for (const std::string_view kind :
             {"VB.USERCONTROL", "VB.PROPERTYPAGE", "VB.USERDOCUMENT", "VB.FORM", "VB.MDIFORM"})
            if (block == kind)
                return true;
        return false;
    }
    return false;
}

bool isFormDescriptionFile(const std::string& path) {
    // Without waiting: a FIFO under the name opens at once, and is refused as no regular file.
    const base::UniqueFd file(base::openPath(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat info {};
    if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // readAll takes one byte past its limit: kHeadLength bytes at most.
    std::string head;
    if (!base::readAll(file.get(), 0, kHeadLength - 1, head))
        return false;
    return holdsFormDescription(head);
}

} // namespace zelnor::listing
