/*
 * Turns a project or project group file into the ordered list of form files it names, together
 * with the deepest folder that holds them all. readProject makes the path absolute and hands it to
 * a ProjectReader, which goes through the file's "Key=value" lines; a group leads on to its
 * projects, and their lines fill one shared listing. Names are resolved against the folder of the
 * file naming them, one component at a time. A set of file identities shared by the whole run
 * drops repeats, and take, called last, works out the root and moves the listing out.
 */
#include "listing/project_file.h"

#include "base/ascii.h"
#include "base/file_system.h"
#include "listing/file_names.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace zelnor::listing {

namespace {

// Larger than any project file; a file past it is no project.
constexpr std::size_t kLargestProject = 16u << 20;

// `extension` must be in upper case, as only the name's ending is converted. The name must be
// longer than it, so a bare ".vbp" does not count.
bool endsWithExtension(std::string_view name, std::string_view extension) {
    return name.size() > extension.size() &&
           base::upperCasedAscii(name.substr(name.size() - extension.size())) == extension;
}

using Components = std::vector<std::string>;

// `path`'s folders and name, "." left out and ".." taken back lexically, as the designer's platform
// takes it; a leading "/" is kept as an empty first component.
Components componentsOf(std::string_view path, char separator) {
    Components components;
    if (path.starts_with('/'))
        components.emplace_back();
    while (!path.empty()) {
        const auto end = path.find(separator);
        const std::string_view part = path.substr(0, end);
        path.remove_prefix(end == std::string_view::npos ? path.size() : end + 1);
        // Doubled separators and the leading one give empty parts; the root's own empty component
        // was added before the loop.
        if (part.empty() || part == ".")
            continue;
        // A ".." cancels the folder before it, unless that is itself a kept ".." or the root:
        // "a/../../b" becomes "..", "b", while "/a/../../b" becomes "", "b".
        if (part == ".." && !components.empty() && components.back() != ".." &&
            !(components.size() == 1 && components.front().empty())) {
            components.pop_back();
            continue;
        }
        if (part == ".." && components.size() == 1 && components.front().empty())
            continue; // above the root is the root
        components.emplace_back(part);
    }
    return components;
}

// Joins the first `count` components: "", "a", "b" give "/a/b". The root alone would come out as
// an empty string, hence its own case; no components give an empty string.
std::string joined(const Components& components, std::size_t count) {
    if (count == 1 && components.front().empty())
        return std::string(1, kFolderSeparator);
    std::string path;
    for (std::size_t at = 0; at < count; ++at) {
        if (at > 0)
            path += kFolderSeparator;
        path += components[at];
    }
    return path;
}

struct DirectoryCloser {
    void operator()(DIR* directory) const noexcept { ::closedir(directory); }
};

// The name in `folder` written as `name` but for the letters' case, when exactly `name` is not there.
std::string nameFound(const std::string& folder, const std::string& name) {
    const std::string here = folder.empty() ? "." : folder;
    struct stat info {};
    // lstat does not follow links, so a link whose target is missing still counts as present under
    // its exact name.
    if (::lstat((CheckBS(here) + name).c_str(), &info) == 0)
        return name;
    const std::unique_ptr<DIR, DirectoryCloser> directory(::opendir(here.c_str()));
    if (!directory)
        return name;
    const std::string wanted = base::upperCasedAscii(name);
    // Where several entries differ only in case, the first one readdir returns is taken. Only
    // ASCII letters are folded.
    while (const dirent* entry = ::readdir(directory.get()))
        if (base::upperCasedAscii(entry->d_name) == wanted)
            return entry->d_name;
    return name;
}

// Whole, or an error naming the file.
std::string readWhole(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; the kind is then checked
    // on the open descriptor, so it belongs to the very file that is read.
    const base::UniqueFd file(base::openPath(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file)
        throw base::fileError(errno, false).locate(path);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        throw base::fileError(errno, false).locate(path);
    if (!S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) > kLargestProject)
        throw base::RunError(base::ErrorNumber::BadFileName).locate(path);
    std::string bytes;
    if (!base::readAll(file.get(), static_cast<std::uint64_t>(info.st_size), kLargestProject, bytes))
        throw base::fileError(errno, false).locate(path);
    // The size checked above predates the reading, and the file may have grown since.
    if (bytes.size() > kLargestProject)
        throw base::RunError(base::ErrorNumber::BadFileName).locate(path);
    return bytes;
}

// A "Key=value" line of a project file: the key, letters' case ignored, and the value.
std::optional<std::pair<std::string, std::string_view>> keyedValue(std::string_view line) {
    const auto equals = line.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    // Splits at the first "=", so "Form=a=b.frm" gives FORM and "a=b.frm". The key is not trimmed,
    // and the value is a view into the caller's line.
    return std::pair{base::upperCasedAscii(line.substr(0, equals)), line.substr(equals + 1)};
}

class ProjectReader {
public:
    explicit ProjectReader(const std::function<void(const base::RunError&)>& passOver)
        : m_passOver(passOver) {}

    void readGroup(const std::string& path) {
        const Components folder = folderOf(path);
        forEachLine(path, [&](const std::string& key, std::string_view value, std::int64_t line) {
            if (key != "PROJECT" && key != "STARTUPPROJECT")
                return;
            const std::string project = resolved(folder, value);
            try {
                // Read here only to learn whether it can be, so that a failure is reported at the
                // group's line; readProjectFile reads it again for its contents.
                readWhole(project);
            } catch (const base::RunError& error) {
                base::RunError named(error.errorNumber(), error.description() + ": " + std::string(value));
                named.locate(path, line);
                if (!m_passOver)
                    throw named;
                m_passOver(named);
                // Leaves only this line's action; the group's remaining lines are still read.
                return;
            }
            readProjectFile(project);
        });
    }

    void readProjectFile(const std::string& path) {
        const Components folder = folderOf(path);
        forEachLine(path, [&](const std::string& key, std::string_view value, std::int64_t line) {
            if (key != "FORM" && key != "USERCONTROL" && key != "PROPERTYPAGE" && key != "USERDOCUMENT")
                return;
            ProjectEntry entry{resolved(folder, value), path, line, std::string(value)};
            // The first naming wins: a form shared by two projects keeps the project file and line
            // that named it first.
            if (!m_seen.insert(seenKey(entry.path)).second)
                return;
            m_listing.entries.push_back(std::move(entry));
        });
    }

    // Call once, after the reading, since it moves the listing out.
    ProjectListing take(const std::string& path) {
        // The root: the components every listed path shares with the project's folder.
        Components root = folderOf(path);
        for (const auto& entry : m_listing.entries) {
            const Components components = componentsOf(entry.path, kFolderSeparator);
            std::size_t shared = 0;
            // The "+ 1" keeps the file's own name from counting as a folder. For a project in
            // /w/app naming /w/lib/f.frm, the components "" and "w" match, so the root shrinks to
            // "/w/".
            while (shared < root.size() && shared + 1 < components.size() &&
                   root[shared] == components[shared])
                ++shared;
            root.resize(shared);
        }
        m_listing.root = CheckBS(joined(root, root.size()));
        return std::move(m_listing);
    }

private:
    static Components folderOf(const std::string& path) {
        Components components = componentsOf(path, kFolderSeparator);
        if (!components.empty())
            components.pop_back();
        return components;
    }

    // Each part of the name found in turn, its letters' case as the folder writes it.
    static std::string resolved(Components folder, std::string_view value) {
        // Trailing blanks go first, so that a closing quote followed by spaces is still recognised
        // as the last character.
        std::string_view name = value;
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
            name.remove_suffix(1);
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
            name = name.substr(1, name.size() - 2);
        for (const std::string& part : componentsOf(name, '\\')) {
            // componentsOf sees only the written name and leaves its leading ".." parts; here they
            // climb from the naming file's folder. From /w/app, "..\lib\f.frm" leads to
            // /w/lib/f.frm.
            if (part == ".." && !folder.empty() && folder.back() != ".." &&
                !(folder.size() == 1 && folder.front().empty())) {
                folder.pop_back();
                continue;
            }
            // The lookup happens in the folder as found so far, so a corrected folder name serves
            // the parts after it. A part not found stays as written.
            folder.push_back(nameFound(joined(folder, folder.size()), part));
        }
        return joined(folder, folder.size());
    }

    // The same file however it is reached; a name that leads nowhere stands for itself.
    static std::string seenKey(const std::string& path) {
        if (const auto identity = base::identityOf(path))
            return std::to_string(identity->device) + ":" + std::to_string(identity->inode);
        // The "?" keeps keys made from paths apart from the "device:inode" ones.
        return "?" + path;
    }

    // The views given to `action` point into `bytes` and end with this call; an action that keeps
    // a value must copy it.
    template <typename Action> static void forEachLine(const std::string& path, Action&& action) {
        const std::string bytes = readWhole(path);
        std::string_view rest = bytes;
        // Lines without "=" are counted too, so the numbers match the file. A final newline adds
        // no empty line.
        for (std::int64_t line = 1; !rest.empty(); ++line) {
            const auto end = rest.find('\n');
            std::string_view text = rest.substr(0, end);
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
            if (text.ends_with('\r'))
                text.remove_suffix(1);
            if (const auto keyed = keyedValue(text))
                action(keyed->first, keyed->second, line);
        }
    }

    // A reference, so the caller's function must outlive the reader.
    const std::function<void(const base::RunError&)>& m_passOver;
    ProjectListing m_listing;
    std::set<std::string> m_seen;
};

// `path` made absolute, so that the root can hold files named above the current folder.
std::string absolute(const std::string& path) {
    if (path.starts_with('/'))
        return path;
    std::string folder(4096, '\0');
    // ERANGE means the buffer is too small, so it is doubled and tried again; other errors are
    // thrown.
    while (::getcwd(folder.data(), folder.size()) == nullptr) {
        if (errno != ERANGE)
            throw base::fileError(errno, false).locate(path);
        folder.resize(folder.size() * 2);
    }
    folder.resize(folder.find('\0'));
    return CheckBS(folder) + path;
}

} // namespace

bool isProjectFileName(std::string_view path) {
    return endsWithExtension(path, ".VBP") || endsWithExtension(path, ".VBG");
}

ProjectListing readProject(const std::string& path,
                           const std::function<void(const base::RunError&)>& passOver) {
    const Components components = componentsOf(absolute(path), kFolderSeparator);
    const std::string normalised = joined(components, components.size());
    ProjectReader reader(passOver);
    // Whatever does not end in ".vbg" is read as a single project, even a name with neither
    // extension.
    if (endsWithExtension(path, ".VBG"))
        reader.readGroup(normalised);
    else
        reader.readProjectFile(normalised);
    return reader.take(normalised);
}

} // namespace zelnor::listing
