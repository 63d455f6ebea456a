#pragma once
// The directory-listing layer: the entries of one folder, each with an attribute word and a
// fixed-width name field, taken in the order the system yields them. It stands where the
// designer's platform offers a find-first / find-next / close trio, and fills the same kind of
// record, so that the folder walk reads like it did there.
#include "base/file_system.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zelnor::listing {

// The attribute bits the walk looks at, with the designer's platform's values: a folder, a device
// (here also a FIFO or socket, or a link to one: nothing a walk reads), and a symbolic link (a
// reparse point there). Nothing else is set.
inline constexpr std::uint32_t kAttributeDirectory = 0x10;
inline constexpr std::uint32_t kAttributeDevice = 0x40;
inline constexpr std::uint32_t kAttributeReparsePoint = 0x400;

inline constexpr std::size_t kNameFieldLength = 260;

struct DirectoryEntry {
    std::uint32_t attributes = 0;
    // The entry's name ended by a NUL. A shorter name leaves the rest of a longer earlier name
    // behind the NUL, exactly as the platform's record does; GetName cuts the name out.
    char fileName[kNameFieldLength] = {};
};

// One listing of one folder. Every entry is listed: files and folders, hidden ones included ("."
// and ".." may be absent). A link counts as what it points to and carries kAttributeReparsePoint
// besides; a dangling link is a file.
//
// A subfolder is opened relative to its parent's listing, so no path grows too long for the
// system. Each listing holds its folder open, but only the upper levels of a walk keep theirs while
// a deeper level is listed: below them a parent lets its folder go and takes it back through the
// child's "..", so a walk of any depth holds a bounded number of folders open.
class DirectoryListing {
public:
    // Starts listing `folderPath` (which ends with the folder separator) and fills `entry` with the
    // first entry. isOpen() is false when nothing can be listed: the folder is missing, is no folder,
    // cannot be read (failure() tells why), or is empty.
    DirectoryListing(const std::string& folderPath, DirectoryEntry& entry);
    // The same for the subfolder that `parent`'s last entry names.
    DirectoryListing(DirectoryListing& parent, const std::string& folderPath, DirectoryEntry& entry);
    ~DirectoryListing();
    DirectoryListing(const DirectoryListing&) = delete;
    DirectoryListing& operator=(const DirectoryListing&) = delete;

    bool isOpen() const noexcept { return static_cast<bool>(m_handle); }
    // Fills `entry` with the next entry; false when there are no more, or when the folder could not
    // be taken back after a deeper level (failure() tells why).
    bool next(DirectoryEntry& entry);

    // The system error that kept the folder from being read, 0 when there was none. A folder named
    // by its path that is missing or is no folder is no failure: there is nothing to list
    // (missing() tells). A subfolder that its parent listed but that is gone, or is no folder any
    // more, when it is entered fails with ENOENT or ENOTDIR; one that became a link is passed over.
    int failure() const noexcept { return m_failure; }
    // Whether the folder named by its path is missing or is no folder.
    bool missing() const noexcept { return m_missing; }

    // Whether the last entry leads to `file`, links followed. A plain file's entry is looked up only
    // where its inode number, which the folder lists, is that of `file`, on the file systems whose
    // folders list the numbers their files have; `lookUpEach` looks up every entry (for a file
    // mounted over a name, which its folder lists as the file the mount covers).
    bool leadsTo(const base::FileIdentity& file, bool lookUpEach);

private:
    struct Handle;
    struct HandleCloser {
        void operator()(Handle* handle) const noexcept;
    };
    void open(int folder, const Handle* parent, DirectoryEntry& entry);
    void letFolderGo() noexcept;
    void takeFolderBackFrom(int child) noexcept;

    std::string m_folderPath;
    std::unique_ptr<Handle, HandleCloser> m_handle;
    DirectoryListing* m_parent = nullptr;
    int m_failure = 0;
    bool m_missing = false;
};

// For tests: `hook` is called with a subfolder's path just before the walk enters it, so that a
// test can change the tree between a folder's listing and the listing of a folder below it. An
// empty hook ends that.
void setBeforeEnteringForTests(std::function<void(const std::string& folderPath)> hook);

} // namespace zelnor::listing
