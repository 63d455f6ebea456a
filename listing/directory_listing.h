#pragma once
// The directory-listing layer: the entries of one folder, each with an attribute word and a
// fixed-width name field, taken in the order the system yields them. It stands where the
// designer's platform offers a find-first / find-next / close trio, and fills the same kind of
// record, so that the folder walk reads like it did there.
#include <cstdint>
#include <memory>
#include <string>

namespace zelnor::listing {

// The attribute bits the walk looks at, with the designer's platform's values: a folder, and a
// symbolic link (a reparse point there). Nothing else is set.
inline constexpr std::uint32_t kAttributeDirectory = 0x10;
inline constexpr std::uint32_t kAttributeReparsePoint = 0x400;

inline constexpr std::size_t kNameFieldLength = 260;

struct DirectoryEntry {
    std::uint32_t attributes = 0;
    // The entry's name ended by a NUL. A shorter name leaves the rest of a longer earlier name
    // behind the NUL, exactly as the platform's record does; GetName cuts the name out.
    char fileName[kNameFieldLength] = {};
};

// One listing of one folder, open for the object's lifetime. Every entry is listed: files and
// folders, hidden ones included ("." and ".." may be absent). A link counts as what it points to and
// carries kAttributeReparsePoint besides; a dangling link is a file.
class DirectoryListing {
public:
    // Starts listing `folderPath` (which ends with the folder separator) and fills `entry` with the
    // first entry. isOpen() is false when nothing can be listed: the folder is missing, is no folder,
    // cannot be read, or is empty.
    DirectoryListing(const std::string& folderPath, DirectoryEntry& entry);
    ~DirectoryListing();
    DirectoryListing(const DirectoryListing&) = delete;
    DirectoryListing& operator=(const DirectoryListing&) = delete;

    bool isOpen() const noexcept { return static_cast<bool>(m_handle); }
    // Fills `entry` with the next entry; false when there are no more (or the listing fails).
    bool next(DirectoryEntry& entry);

private:
    struct Handle;
    struct HandleCloser {
        void operator()(Handle* handle) const noexcept;
    };
    std::string m_folderPath;
    std::unique_ptr<Handle, HandleCloser> m_handle;
};

} // namespace zelnor::listing
