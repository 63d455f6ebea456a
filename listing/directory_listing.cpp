#include "listing/directory_listing.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif
#include <vector>

namespace zelnor::listing {

namespace {

// The levels of a walk that keep their folder open while a deeper level is listed; far below the
// usual limit of 1,024 open files.
constexpr std::size_t kFoldersKeptOpen = 32;

// Copies `name` into the field and ends it with a NUL, leaving what lies behind the NUL untouched.
void storeName(DirectoryEntry& entry, const char* name) {
    const std::size_t length = std::min(std::strlen(name), kNameFieldLength - 1);
    std::memcpy(entry.fileName, name, length);
    entry.fileName[length] = '\0';
}

// Whether a failed open of a folder named by its path means that there is no folder to list,
// rather than one that cannot be read.
bool isNothingToList(int systemError) {
    return systemError == ENOENT || systemError == ENOTDIR || systemError == ELOOP;
}

std::function<void(const std::string&)>& beforeEntering() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

struct Item {
    std::string name;
    unsigned char type;
    ino_t inode;
};

// Whether the folder's entries carry the inode numbers that looking up their files gives: true of
// the usual local file systems; elsewhere (network and user-space file systems, FAT) a number an
// entry carries may be made up for the listing.
bool listsInodeNumbers(int folder) {
#ifdef __linux__
    struct statfs fileSystem {};
    if (::fstatfs(folder, &fileSystem) != 0)
        return false;
    switch (static_cast<unsigned long>(fileSystem.f_type)) {
    case EXT4_SUPER_MAGIC: // ext2 and ext3 as well
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
#else
    (void)folder;
    return false;
#endif
}

} // namespace

struct DirectoryListing::Handle {
    base::UniqueFd folder;
    base::FileIdentity identity;
    std::size_t depth = 0;
    bool listsInodeNumbers = false;
    // The folder is read whole when it is opened: a level that lets its folder go has no listing
    // left to go on with.
    std::vector<Item> items;
    std::size_t next = 0;
    // What the last entry's name leads to, when it was looked up.
    std::optional<base::FileIdentity> lastIdentity;
    bool lastLookedUp = false;
    bool letGo = false;
};

void DirectoryListing::HandleCloser::operator()(Handle* handle) const noexcept {
    delete handle;
}

DirectoryListing::DirectoryListing(const std::string& folderPath, DirectoryEntry& entry)
    : m_folderPath(folderPath) {
    const int folder = base::openPath(folderPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        m_missing = isNothingToList(errno);
        m_failure = m_missing ? 0 : errno;
        return;
    }
    open(folder, nullptr, entry);
}

void setBeforeEnteringForTests(std::function<void(const std::string& folderPath)> hook) {
    beforeEntering() = std::move(hook);
}

DirectoryListing::DirectoryListing(DirectoryListing& parent, const std::string& folderPath,
                                   DirectoryEntry& entry)
    : m_folderPath(folderPath) {
    if (!parent.m_handle || parent.m_handle->next == 0)
        return;
    const Item& item = parent.m_handle->items[parent.m_handle->next - 1];
    if (beforeEntering())
        beforeEntering()(folderPath);
    const int folder = ::openat(parent.m_handle->folder.get(), item.name.c_str(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        // A folder moved or removed since its parent was listed holds forms the listing misses:
        // that is told. One that became a link meanwhile is not entered, as no link to a folder is.
        const int error = errno;
        struct stat info {};
        const bool isLink = error == ELOOP || (error == ENOTDIR &&
                                               ::fstatat(parent.m_handle->folder.get(), item.name.c_str(),
                                                         &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                                               S_ISLNK(info.st_mode));
        m_failure = isLink ? 0 : error;
        return;
    }
    open(folder, parent.m_handle.get(), entry);
    if (m_handle && m_handle->depth >= kFoldersKeptOpen) {
        m_parent = &parent;
        parent.letFolderGo();
    }
}

DirectoryListing::~DirectoryListing() {
    if (m_parent)
        m_parent->takeFolderBackFrom(m_handle->folder.get());
}

void DirectoryListing::open(int folder, const Handle* parent, DirectoryEntry& entry) {
    auto handle = std::make_unique<Handle>();
    handle->folder.reset(folder);
    handle->depth = parent ? parent->depth + 1 : 0;
    struct stat info {};
    if (::fstat(folder, &info) != 0) {
        m_failure = errno;
        return;
    }
    handle->identity = base::identityOf(info);
    // A folder on its parent's file system is of its kind.
    handle->listsInodeNumbers = parent && parent->identity.device == handle->identity.device
                                    ? parent->listsInodeNumbers
                                    : listsInodeNumbers(folder);
    // The folder stays open for the entries' lookups and for opening subfolders; the listing reads
    // through a descriptor of its own.
    const int forListing = ::dup(folder);
    DIR* directory = forListing < 0 ? nullptr : ::fdopendir(forListing);
    if (!directory) {
        m_failure = errno;
        if (forListing >= 0)
            ::close(forListing);
        return;
    }
    for (;;) {
        errno = 0;
        const dirent* item = ::readdir(directory);
        if (!item)
            break;
        if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0)
            handle->items.push_back({item->d_name, item->d_type, item->d_ino});
    }
    const int readError = errno;
    ::closedir(directory);
    if (readError != 0) {
        m_failure = readError;
        return;
    }
    m_handle.reset(handle.release());
    if (!next(entry))
        m_handle.reset();
}

void DirectoryListing::letFolderGo() noexcept {
    m_handle->folder.reset();
    m_handle->letGo = true;
}

void DirectoryListing::takeFolderBackFrom(int child) noexcept {
    if (!m_handle || !m_handle->letGo)
        return;
    m_handle->letGo = false;
    base::UniqueFd folder(::openat(child, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat info {};
    if (!folder || ::fstat(folder.get(), &info) != 0) {
        m_failure = errno;
        return;
    }
    // A folder moved during the walk has another parent now: the listing cannot go on from there.
    if (base::identityOf(info) != m_handle->identity) {
        m_failure = ESTALE;
        return;
    }
    m_handle->folder = std::move(folder);
}

bool DirectoryListing::next(DirectoryEntry& entry) {
    if (!m_handle || m_failure != 0 || !m_handle->folder || m_handle->next == m_handle->items.size())
        return false;
    const Item& item = m_handle->items[m_handle->next++];
    const int folder = m_handle->folder.get();
    m_handle->lastLookedUp = false;
    m_handle->lastIdentity.reset();
    std::uint32_t attributes = 0;
    switch (item.type) {
    case DT_DIR:
        attributes = kAttributeDirectory;
        break;
    case DT_REG:
        break;
    case DT_LNK:
    case DT_UNKNOWN: {
        struct stat linkInfo {};
        if (item.type == DT_LNK ||
            (::fstatat(folder, item.name.c_str(), &linkInfo, AT_SYMLINK_NOFOLLOW) == 0 &&
             S_ISLNK(linkInfo.st_mode)))
            attributes |= kAttributeReparsePoint;
        struct stat info {};
        m_handle->lastLookedUp = true;
        if (::fstatat(folder, item.name.c_str(), &info, 0) != 0)
            break;
        m_handle->lastIdentity = base::identityOf(info);
        if (S_ISDIR(info.st_mode))
            attributes |= kAttributeDirectory;
        else if (!S_ISREG(info.st_mode))
            attributes |= kAttributeDevice;
        break;
    }
    default:
        attributes = kAttributeDevice;
        break;
    }
    entry.attributes = attributes;
    storeName(entry, item.name.c_str());
    return true;
}

bool DirectoryListing::leadsTo(const base::FileIdentity& file, bool lookUpEach) {
    if (!m_handle || m_handle->next == 0 || !m_handle->folder)
        return false;
    if (!m_handle->lastLookedUp) {
        const Item& item = m_handle->items[m_handle->next - 1];
        if (!lookUpEach && m_handle->listsInodeNumbers && item.type == DT_REG &&
            static_cast<std::uint64_t>(item.inode) != file.inode)
            return false;
        m_handle->lastLookedUp = true;
        struct stat info {};
        if (::fstatat(m_handle->folder.get(), item.name.c_str(), &info, 0) == 0)
            m_handle->lastIdentity = base::identityOf(info);
    }
    return m_handle->lastIdentity == file;
}

} // namespace zelnor::listing
