#include "forms/frx_text.h"

#include "base/ascii.h"
#include "base/run_error.h"

#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace zelnor::forms {

using base::FileIdentity;
using base::UniqueFd;

namespace {

// What the .frx files of one form may hold in memory together: a form refers to its own file, and
// a tree that makes it refer to many large ones must not make the run hold them all.
constexpr std::uint64_t kFrxFormLimit = 128ull * 1024 * 1024;
// Links followed one after another before the chain counts as a loop, as the system counts them.
constexpr int kLinkHops = 40;

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = base::upperCasedAscii(c);
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::uint32_t littleEndian(std::string_view bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = bytes.size(); i > 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[i - 1]);
    return value;
}

// Why a name is no name of a file in the form's own folder; empty when it is one.
std::string refusal(std::string_view name) {
    if (name.find('\0') != std::string_view::npos)
        return "its name holds a NUL";
    if (name.find_first_of("/\\") != std::string_view::npos)
        return "its name holds a path separator";
    if (name.find("..") != std::string_view::npos)
        return "its name holds \"..\"";
    return {};
}

std::optional<std::string> linkTarget(int folder, const std::string& name) {
    std::string target(256, '\0');
    for (;;) {
        const ssize_t length = ::readlinkat(folder, name.c_str(), target.data(), target.size());
        if (length < 0)
            return std::nullopt;
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            return target;
        }
        if (target.size() > PATH_MAX)
            return std::nullopt;
        target.resize(target.size() * 2);
    }
}

// Where a name of a folder leads: the folder that holds the file at the end of its links, and the
// file's name and look (not followed) there.
struct Place {
    UniqueFd folder;
    std::string name;
    struct stat info {};
    bool throughLinks = false;
};

// Follows `name` of `folder` one link at a time, so that the folder the file lies in is known;
// nothing when a link dangles or the chain is too long.
std::optional<Place> placeOf(int folder, std::string name) {
    Place place;
    place.folder.reset(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    if (!place.folder)
        return std::nullopt;
    for (int hop = 0; hop <= kLinkHops; ++hop) {
        if (::fstatat(place.folder.get(), name.c_str(), &place.info, AT_SYMLINK_NOFOLLOW) != 0)
            return std::nullopt;
        if (!S_ISLNK(place.info.st_mode)) {
            place.name = std::move(name);
            return place;
        }
        place.throughLinks = true;
        const auto target = linkTarget(place.folder.get(), name);
        if (!target || target->empty())
            return std::nullopt;
        const std::size_t slash = target->find_last_of('/');
        if (slash == std::string::npos) {
            name = *target;
            continue;
        }
        // An absolute target is opened as it stands; a relative one from the folder of its link.
        const std::string folderPart = slash == 0 ? std::string("/") : target->substr(0, slash);
        UniqueFd next(::openat(place.folder.get(), folderPart.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!next)
            return std::nullopt;
        place.folder = std::move(next);
        name = slash + 1 == target->size() ? std::string(".") : target->substr(slash + 1);
    }
    return std::nullopt;
}

// Whether `folder` is `root` or lies below it: its parents are gone through, up to the top, where
// ".." is the folder itself. Going up by identity, not by path, holds for paths of any length and
// for folders reached through links or mounts.
bool liesWithin(int folder, const FileIdentity& root) {
    UniqueFd current(::openat(folder, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat info {};
    if (!current || ::fstat(current.get(), &info) != 0)
        return false;
    for (;;) {
        const FileIdentity identity = base::identityOf(info);
        if (identity == root)
            return true;
        UniqueFd parent(::openat(current.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!parent || ::fstat(parent.get(), &info) != 0)
            return false;
        if (base::identityOf(info) == identity)
            return false;
        current = std::move(parent);
    }
}

std::string largerThan(std::uint64_t limit) {
    return std::to_string(limit / (1024 * 1024)) + " MB";
}

} // namespace

std::string frxNameRefusal(std::string_view name) {
    if (std::string problem = refusal(name); !problem.empty())
        return problem;
    if (name.find_first_of("*?") != std::string_view::npos)
        return "its name holds \"*\" or \"?\"";
    return {};
}

bool setsStoredText(std::string_view line) {
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return false;
    const std::string_view name = trimmed(line.substr(0, equals));
    return base::equalIgnoringAsciiCase(name, "Caption") || base::equalIgnoringAsciiCase(name, "ToolTipText");
}

std::optional<FrxReference> parseFrxReference(std::string_view value) {
    value = trimmed(value);
    FrxReference reference;
    if (!value.empty() && value.front() == '$') {
        reference.longCount = true;
        value.remove_prefix(1);
    }
    if (value.size() < 2 || value.front() != '"')
        return std::nullopt;
    const std::size_t close = value.find('"', 1);
    if (close == std::string_view::npos)
        return std::nullopt;
    reference.fileName = std::string(value.substr(1, close - 1));
    if (reference.fileName.size() <= 4 ||
        !base::equalIgnoringAsciiCase(
            std::string_view(reference.fileName).substr(reference.fileName.size() - 4), ".frx"))
        return std::nullopt;
    const std::string_view rest = value.substr(close + 1);
    if (rest.size() < 2 || rest.front() != ':' || rest.size() > 9)
        return std::nullopt;
    reference.offsetText = std::string(rest.substr(1));
    for (const char c : reference.offsetText) {
        const int digit = hexDigit(c);
        if (digit < 0)
            return std::nullopt;
        reference.offset = (reference.offset << 4) | static_cast<std::uint32_t>(digit);
    }
    return reference;
}

FrxTexts::FrxTexts(std::string formPath, FrxBounds bounds)
    : m_formPath(std::move(formPath)), m_bounds(std::move(bounds)) {
    const std::size_t slash = m_formPath.find_last_of('/');
    m_folderPath = slash == std::string::npos ? std::string(".") : m_formPath.substr(0, slash + 1);
}

const std::string* FrxTexts::contentsOf(const std::string& name, std::string& problem) {
    const auto isOutput = [&](const struct stat& info) {
        return m_bounds.output && base::identityOf(info) == *m_bounds.output;
    };
    // The output counts wherever the name leads, even where the file would not be read.
    struct stat info {};
    if (::fstatat(m_folder.get(), name.c_str(), &info, 0) == 0 && isOutput(info))
        throw base::outputIsAFrxFile(m_bounds.outputPath);
    auto place = placeOf(m_folder.get(), name);
    if (!place)
        return nullptr;
    if (place->throughLinks) {
        FileIdentity root;
        if (m_bounds.linksWithin) {
            root = *m_bounds.linksWithin;
        } else if (::fstat(m_folder.get(), &info) == 0) {
            root = base::identityOf(info);
        }
        if (!liesWithin(place->folder.get(), root)) {
            problem = "it is a link out of the folder";
            return nullptr;
        }
    }
    // The kind is known before the open: opening a device can act on it.
    if (!S_ISREG(place->info.st_mode)) {
        problem = "it is " + std::string(base::kindName(place->info.st_mode));
        return nullptr;
    }
    // Without waiting, should the file have turned into a FIFO since.
    const UniqueFd file(
        ::openat(place->folder.get(), place->name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!file || ::fstat(file.get(), &info) != 0)
        return nullptr;
    if (isOutput(info))
        throw base::outputIsAFrxFile(m_bounds.outputPath);
    if (!S_ISREG(info.st_mode)) {
        problem = "it is " + std::string(base::kindName(info.st_mode));
        return nullptr;
    }
    const FileIdentity identity = base::identityOf(info);
    const auto key = std::pair(identity.device, identity.inode);
    if (const auto known = m_contents.find(key); known != m_contents.end())
        return &known->second;
    const std::uint64_t size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    std::string bytes;
    if (size <= kFrxFileLimit && !base::readAll(file.get(), size, kFrxFileLimit, bytes))
        return nullptr;
    if (size > kFrxFileLimit || bytes.size() > kFrxFileLimit) {
        problem = "it is larger than " + largerThan(kFrxFileLimit);
        return nullptr;
    }
    if (m_held + bytes.size() > kFrxFormLimit) {
        problem = "the form's .frx files would hold more than " + largerThan(kFrxFormLimit) + " in all";
        return nullptr;
    }
    m_held += bytes.size();
    return &m_contents.emplace(key, std::move(bytes)).first->second;
}

const FrxTexts::Lookup& FrxTexts::lookUp(const std::string& fileName) {
    if (const auto known = m_names.find(fileName); known != m_names.end())
        return known->second;
    Lookup lookup;
    lookup.problem = refusal(fileName);
    // A name holding "*" or "?" is no file name on the platform that wrote the form.
    if (lookup.problem.empty() && fileName.find_first_of("*?") == std::string::npos) {
        if (!m_folderOpened) {
            m_folderOpened = true;
            m_folder.reset(base::openPath(m_folderPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        }
        if (m_folder) {
            struct stat info {};
            lookup.exists = ::fstatat(m_folder.get(), fileName.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
            lookup.contents = contentsOf(fileName, lookup.problem);
            if (lookup.contents)
                lookup.name = fileName;
        }
        const int forListing = m_folder && !lookup.contents ? ::dup(m_folder.get()) : -1;
        if (DIR* directory = forListing < 0 ? nullptr : ::fdopendir(forListing)) {
            std::unique_ptr<DIR, int (*)(DIR*)> closer(directory, &::closedir);
            // The copy shares its place in the listing with the folder's descriptor.
            ::rewinddir(directory);
            while (const dirent* entry = ::readdir(directory)) {
                if (!base::equalIgnoringAsciiCase(entry->d_name, fileName) || fileName == entry->d_name)
                    continue;
                lookup.exists = true;
                std::string problem;
                lookup.contents = contentsOf(entry->d_name, problem);
                if (lookup.contents) {
                    lookup.name = entry->d_name;
                    break;
                }
                if (lookup.problem.empty())
                    lookup.problem = std::move(problem);
            }
        } else if (forListing >= 0) {
            ::close(forListing);
        }
    }
    if (!lookup.contents && lookup.problem.empty())
        lookup.problem = "no such file can be read";
    return m_names.emplace(fileName, std::move(lookup)).first->second;
}

std::optional<std::string> FrxTexts::read(const FrxReference& reference, std::string& problem) {
    const Lookup& lookup = lookUp(reference.fileName);
    if (!lookup.contents) {
        problem = lookup.problem;
        return std::nullopt;
    }
    const std::string_view bytes = *lookup.contents;
    std::uint64_t at = reference.offset;
    const std::size_t countLength = reference.longCount ? 4 : 1;
    if (at + countLength > bytes.size()) {
        problem = "the offset lies past the end of the file";
        return std::nullopt;
    }
    std::uint32_t count = littleEndian(bytes.substr(at, countLength));
    at += countLength;
    if (!reference.longCount && count == 0xFF) {
        if (at + 2 > bytes.size()) {
            problem = "the offset lies past the end of the file";
            return std::nullopt;
        }
        count = littleEndian(bytes.substr(at, 2));
        at += 2;
    }
    if (count > kLongestFrxText) {
        problem = "its count of " + std::to_string(count) + " bytes is no text's";
        return std::nullopt;
    }
    if (at + count > bytes.size()) {
        problem = "the text runs past the end of the file";
        return std::nullopt;
    }
    return std::string(bytes.substr(at, count));
}

FrxTexts::StoredFile FrxTexts::file(const std::string& fileName) {
    const Lookup& lookup = lookUp(fileName);
    return StoredFile{lookup.contents, lookup.name, lookup.contents ? std::string() : lookup.problem,
                      lookup.exists || lookup.contents};
}

std::string FrxTexts::warning(const FrxReference& reference, const std::string& problem) const {
    return "Warning: " + m_formPath + ": the text at offset " + reference.offsetText + " of " +
           reference.fileName + " cannot be read (" + problem + "); the reference is kept";
}

} // namespace zelnor::forms
