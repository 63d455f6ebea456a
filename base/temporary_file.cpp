#include "base/temporary_file.h"

#include "base/run_error.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace zelnor::base {

namespace {

constexpr std::string_view kNamePrefix = ".zelnor-";
constexpr std::string_view kNameLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kNameLength = 6;
constexpr int kAttempts = 100;
// The names inside a private folder: no one else can enter it, so they need not be unique.
constexpr const char* kFileName = "workbook";
constexpr const char* kScratchName = "copy";

#ifdef O_PATH
// The target's folder is only a place to make names in: it need not be readable.
constexpr int kFolderReference = O_PATH;
#else
constexpr int kFolderReference = O_RDONLY;
#endif

// The private folders not yet removed, where a signal handler can find them: descriptors and
// character arrays behind lock-free atomics, since a handler may neither allocate nor take a lock.
struct Slot {
    std::atomic<bool> claimed{false};
    std::atomic<bool> ready{false};
    std::atomic<int> parent{-1};
    std::atomic<int> folder{-1};
    std::array<char, 32> name{};
};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);
// Enough for an in-place apply of a large code base, which holds one temporary file for each
// changed form until the renames (about 190 KB, in pages touched only as slots are used).
std::array<Slot, 4096> g_slots;
// Set once the program is ending by a signal: a folder made after that is removed at once.
std::atomic<bool> g_stopping{false};

int registerFolder(int parent, int folder, const std::string& name) noexcept {
    for (std::size_t index = 0; index < g_slots.size(); ++index) {
        Slot& slot = g_slots[index];
        bool expected = false;
        if (slot.claimed.compare_exchange_strong(expected, true)) {
            std::memcpy(slot.name.data(), name.c_str(), name.size() + 1);
            slot.parent.store(parent);
            slot.folder.store(folder);
            slot.ready.store(true);
            return static_cast<int>(index);
        }
    }
    return -1; // more saves at once than slots: only the signal cleanup misses this one
}

void unregisterFolder(int slot) noexcept {
    if (slot < 0)
        return;
    g_slots[static_cast<std::size_t>(slot)].ready.store(false);
    g_slots[static_cast<std::size_t>(slot)].claimed.store(false);
}

// Removes the folder `name` of `parent` only while it is still the one open as `folder`: a folder
// that someone renamed away and replaced is theirs, and left alone.
// Whether the folder `name` of `parent` that is open as `folder` still stands there.
bool stillThere(int parent, int folder, const char* name) noexcept {
    struct stat own {};
    struct stat there {};
    return ::fstat(folder, &own) == 0 && ::fstatat(parent, name, &there, AT_SYMLINK_NOFOLLOW) == 0 &&
           own.st_dev == there.st_dev && own.st_ino == there.st_ino;
}

void removeOwnFolder(int parent, int folder, const char* name) noexcept {
    if (stillThere(parent, folder, name))
        ::unlinkat(parent, name, AT_REMOVEDIR);
}

struct DirectoryCloser {
    void operator()(DIR* directory) const noexcept { ::closedir(directory); }
};

bool isDotOrDotDot(const char* name) noexcept {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// Unlinks every entry of the open folder `folder`. On Linux only with calls that are safe in a
// signal handler (the raw directory read, where readdir may allocate), since a signal can stop
// the program while a writer's own scratch file stands in the folder.
void unlinkEntries(int folder) noexcept {
    const int own = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0)
        return;
#ifdef __linux__
    // getdents64 fills the buffer with dirent64 records, each d_reclen bytes long.
    alignas(dirent64) char buffer[4096];
    for (ssize_t count; (count = ::getdents64(own, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < count;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            if (!isDotOrDotDot(entry->d_name))
                ::unlinkat(folder, entry->d_name, 0);
            at += entry->d_reclen;
        }
    }
    ::close(own);
#else
    const std::unique_ptr<DIR, DirectoryCloser> entries(::fdopendir(own));
    if (!entries) {
        ::close(own);
        return;
    }
    while (const dirent* entry = ::readdir(entries.get()))
        if (!isDotOrDotDot(entry->d_name))
            ::unlinkat(folder, entry->d_name, 0);
#endif
}

// Only calls that are safe in a signal handler.
void removeFolderNow(int parent, int folder, const char* name) noexcept {
    unlinkEntries(folder);
    removeOwnFolder(parent, folder, name);
}

// Holds back every signal for its lifetime, so that a handler on this thread never sees a folder
// made but not yet registered, or emptied but still registered.
class SignalsHeld {
public:
    SignalsHeld() noexcept {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &m_previous);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &m_previous, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t m_previous{};
};

std::string temporaryName(std::random_device& device) {
    std::string name(kNamePrefix);
    std::uniform_int_distribution<std::size_t> letter(0, kNameLetters.size() - 1);
    for (int i = 0; i < kNameLength; ++i)
        name += kNameLetters[letter(device)];
    return name;
}

// A name for the open folder `folder` that resolves through the descriptor itself where the
// system offers one, else `fallback`.
std::string reachableName(int folder, const std::string& fallback) {
    const std::string viaDescriptor = "/proc/self/fd/" + std::to_string(folder);
    struct stat own {};
    struct stat there {};
    if (::fstat(folder, &own) == 0 && ::stat(viaDescriptor.c_str(), &there) == 0 &&
        own.st_dev == there.st_dev && own.st_ino == there.st_ino)
        return viaDescriptor;
    return fallback;
}

[[noreturn]] void throwSystemError(int systemError) {
    throw fileError(systemError != 0 ? systemError : EIO, true);
}

} // namespace

TemporaryFile::TemporaryFile(const std::string& folder, mode_t mode) {
    const std::string parentName = folder.empty() ? std::string(".") : folder;
    m_parent.reset(::open(parentName.c_str(), kFolderReference | O_DIRECTORY | O_CLOEXEC));
    if (!m_parent)
        throwSystemError(errno);
    std::random_device device;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::string name = temporaryName(device);
        SignalsHeld held;
        if (::mkdirat(m_parent.get(), name.c_str(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            throwSystemError(errno);
        }
        UniqueFd privateFolder(
            ::openat(m_parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat info {};
        // Between making the folder and opening it, another user may have put a folder of theirs in
        // its place; that one is not written into, and not removed either.
        if (!privateFolder || ::fstat(privateFolder.get(), &info) != 0 || info.st_uid != ::geteuid() ||
            (info.st_mode & 077) != 0)
            continue;
        const int slot = registerFolder(m_parent.get(), privateFolder.get(), name);
        UniqueFd file(::openat(privateFolder.get(), kFileName,
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        const int error = !file ? errno : g_stopping.load() ? EINTR : 0;
        if (error != 0) {
            unregisterFolder(slot);
            file.reset();
            removeFolderNow(m_parent.get(), privateFolder.get(), name.c_str());
            throwSystemError(error);
        }
        m_folder = std::move(privateFolder);
        m_file = std::move(file);
        m_folderName = name;
        m_slot = slot;
        std::string prefix = folder;
        if (!prefix.empty() && prefix.back() != '/')
            prefix += '/';
        m_shownFolder = prefix + name;
        m_folderPath = reachableName(m_folder.get(), m_shownFolder);
        m_path = m_folderPath + "/" + kFileName;
        m_scratchPath = m_folderPath + "/" + kScratchName;
        return;
    }
    throwSystemError(EEXIST);
}

TemporaryFile::~TemporaryFile() {
    if (!m_folder)
        return;
    SignalsHeld held;
    m_file.reset();
    unregisterFolder(m_slot);
    removeFolder(); // the save already failed; its own error is the one reported
}

bool TemporaryFile::discard() noexcept {
    if (!m_folder)
        return true;
    SignalsHeld held;
    m_file.reset();
    unregisterFolder(m_slot);
    m_slot = -1;
    unlinkEntries(m_folder.get());
    removeOwnFolder(m_parent.get(), m_folder.get(), m_folderName.c_str());
    const bool gone = !stillThere(m_parent.get(), m_folder.get(), m_folderName.c_str());
    m_folder.reset();
    return gone;
}

void TemporaryFile::removeFolder() noexcept {
    removeFolderNow(m_parent.get(), m_folder.get(), m_folderName.c_str());
    m_folder.reset();
}

void TemporaryFile::commit(const std::string& target, const FileOwnership* ownership) {
    complete(ownership);
    replace(target);
}

void TemporaryFile::complete(const FileOwnership* ownership) {
    if (!m_file)
        return;
    if (ownership != nullptr) {
        // Only root may give a file away, and only to a group of our own otherwise: where the
        // system refuses, the file stays ours.
        if (::fchown(m_file.get(), ownership->owner, ownership->group) != 0)
            (void)::fchown(m_file.get(), static_cast<uid_t>(-1), ownership->group);
        if (::fchmod(m_file.get(), ownership->mode & 07777) != 0)
            throwSystemError(errno);
    }
    // The bytes must be on the disk before the rename makes them the target, or a crash could leave
    // a complete-looking name over an incomplete file.
    if (::fsync(m_file.get()) != 0)
        throwSystemError(errno);
    if (::close(m_file.release()) != 0)
        throwSystemError(errno);
}

bool TemporaryFile::targetStatus(const std::string& target, struct stat& status) const {
    const std::string targetName = target.substr(target.find_last_of('/') + 1);
    return ::fstatat(m_parent.get(), targetName.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

void TemporaryFile::replace(const std::string& target) {
    if (m_file)
        complete(nullptr);
    const std::string targetName = target.substr(target.find_last_of('/') + 1);
    {
        SignalsHeld held;
        if (::renameat(m_folder.get(), kFileName, m_parent.get(), targetName.c_str()) != 0)
            throwSystemError(errno);
        unregisterFolder(m_slot);
        m_slot = -1;
        removeFolder();
    }
    // The new entry must reach the disk too, or a crash could bring the old file back. A folder
    // that we may not read, or a file system that cannot flush folders, takes the rename as it is.
    const UniqueFd targetFolder(::openat(m_parent.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (targetFolder && ::fsync(targetFolder.get()) != 0 && errno != EINVAL && errno != EROFS)
        throwSystemError(errno);
}

void removeTemporaryFilesBeforeExit() noexcept {
    g_stopping.store(true);
    constexpr int kTries = 200;
    for (auto& slot : g_slots) {
        for (int attempt = 0; attempt < kTries && slot.ready.load(); ++attempt) {
            const int parent = slot.parent.load();
            const int folder = slot.folder.load();
            unlinkEntries(folder);
            removeOwnFolder(parent, folder, slot.name.data());
            if (!stillThere(parent, folder, slot.name.data()))
                break;
            ::usleep(1000); // a writer on another thread made a file in it meanwhile
        }
    }
}

void removeTemporaryFilesNow() noexcept {
    g_stopping.store(true);
    for (auto& slot : g_slots)
        if (slot.ready.load())
            removeFolderNow(slot.parent.load(), slot.folder.load(), slot.name.data());
}

} // namespace zelnor::base
