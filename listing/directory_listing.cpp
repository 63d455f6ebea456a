#include "listing/directory_listing.h"

#include <algorithm>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace zelnor::listing {

namespace {

// Copies `name` into the field and ends it with a NUL, leaving what lies behind the NUL untouched.
void storeName(DirectoryEntry& entry, const char* name) {
    const std::size_t length = std::min(std::strlen(name), kNameFieldLength - 1);
    std::memcpy(entry.fileName, name, length);
    entry.fileName[length] = '\0';
}

} // namespace

#ifdef _WIN32

struct DirectoryListing::Handle {
    HANDLE search;
};

void DirectoryListing::HandleCloser::operator()(Handle* handle) const noexcept {
    FindClose(handle->search);
    delete handle;
}

namespace {
void fill(DirectoryEntry& entry, const WIN32_FIND_DATAA& data) {
    entry.attributes = data.dwFileAttributes;
    storeName(entry, data.cFileName);
}
} // namespace

DirectoryListing::DirectoryListing(const std::string& folderPath, DirectoryEntry& entry)
    : m_folderPath(folderPath) {
    WIN32_FIND_DATAA data;
    const HANDLE search = FindFirstFileA((folderPath + "*.*").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE)
        return;
    m_handle.reset(new Handle{search});
    fill(entry, data);
}

bool DirectoryListing::next(DirectoryEntry& entry) {
    WIN32_FIND_DATAA data;
    if (!m_handle || !FindNextFileA(m_handle->search, &data))
        return false;
    fill(entry, data);
    return true;
}

#else

struct DirectoryListing::Handle {
    DIR* directory;
};

void DirectoryListing::HandleCloser::operator()(Handle* handle) const noexcept {
    closedir(handle->directory);
    delete handle;
}

namespace {

std::uint32_t attributesOf(const std::string& folderPath, const dirent& item) {
    const std::string path = folderPath + item.d_name;
    std::uint32_t attributes = 0;
    bool isFolder = false;
    if (item.d_type == DT_DIR) {
        isFolder = true;
    } else if (item.d_type == DT_LNK || item.d_type == DT_UNKNOWN) {
        struct stat linkInfo {};
        if (lstat(path.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode))
            attributes |= kAttributeReparsePoint;
        struct stat info {};
        isFolder = stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    if (isFolder)
        attributes |= kAttributeDirectory;
    return attributes;
}

// Reads the next entry into `entry`; false at the end of the folder or on a read error.
bool readEntry(DIR* directory, const std::string& folderPath, DirectoryEntry& entry) {
    const dirent* item = readdir(directory);
    if (!item)
        return false;
    entry.attributes = attributesOf(folderPath, *item);
    storeName(entry, item->d_name);
    return true;
}

} // namespace

DirectoryListing::DirectoryListing(const std::string& folderPath, DirectoryEntry& entry)
    : m_folderPath(folderPath) {
    DIR* directory = opendir(folderPath.c_str());
    if (!directory)
        return;
    m_handle.reset(new Handle{directory});
    if (!readEntry(directory, m_folderPath, entry))
        m_handle.reset();
}

bool DirectoryListing::next(DirectoryEntry& entry) {
    return m_handle && readEntry(m_handle->directory, m_folderPath, entry);
}

#endif

DirectoryListing::~DirectoryListing() = default;

} // namespace zelnor::listing
