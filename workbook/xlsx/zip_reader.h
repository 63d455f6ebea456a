#pragma once
// Reading back the zip container of a workbook this program has just written: its members as the
// central directory lists them, and their content inflated. The container is the one libxlsxwriter
// writes: no archive comment, no zip64 records. Anything amiss is error 1004 "Unable to save the
// workbook: the workbook written is incomplete, as when the disk is full: …" naming it (under a file-size
// limit, "as when the file-size limit (N bytes) is reached"); a failed read is the system's error in the form
// of a failed save.
#include "base/file_handle.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zelnor::workbook {

// Where the fields stand in the records of a zip file, all little-endian: the one description of
// the layout, for the reader and for the rewrite of a part alike.
namespace zip_layout {

inline constexpr std::size_t kEndOfDirectorySize = 22;
inline constexpr std::uint32_t kEndOfDirectorySignature = 0x06054b50;
inline constexpr std::size_t kEndEntryCountOnDisk = 8;
inline constexpr std::size_t kEndEntryCount = 10;
inline constexpr std::size_t kEndDirectorySize = 12;
inline constexpr std::size_t kEndDirectoryOffset = 16;

inline constexpr std::size_t kLocalHeaderSize = 30;
inline constexpr std::size_t kDirectoryEntrySize = 46;

// The fields that a local header and a directory entry both hold, each at its own place.
struct MemberFields {
    std::size_t flags;
    std::size_t method;
    std::size_t crc;
    std::size_t compressedSize;
    std::size_t size;
};
inline constexpr MemberFields kLocalFields{6, 8, 14, 18, 22};
inline constexpr MemberFields kDirectoryFields{8, 10, 16, 20, 24};
inline constexpr std::size_t kLocalNameLength = 26;     // followed by the extra field's length
inline constexpr std::size_t kDirectoryNameLength = 28; // followed by the extra field's and comment's
inline constexpr std::size_t kDirectoryHeaderOffset = 42;

} // namespace zip_layout

struct ZipMember {
    std::string name;
    std::uint32_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint64_t offset = 0; // of its local header
    // Its whole central directory entry, name, extra field and comment included.
    std::vector<unsigned char> directoryEntry;
};

// Error 1004 for a workbook that is not what was written, naming `what`.
[[noreturn]] void throwIncompleteWorkbook(std::string_view what);

std::uint32_t littleEndian16(const unsigned char* at);
std::uint32_t littleEndian32(const unsigned char* at);

class ZipReader {
public:
    explicit ZipReader(const std::string& path);

    std::uint64_t size() const noexcept { return m_size; }
    // Reads `count` bytes at `offset`; false when the file ends first.
    bool read(std::uint64_t offset, unsigned char* bytes, std::size_t count);
    std::vector<ZipMember> members();
    // The local header of `member` as stored, with its name and extra field: its stored data follows.
    std::vector<unsigned char> localHeader(const ZipMember& member);
    // Where the stored data of `member` begins, past its local header.
    std::uint64_t dataOffset(const ZipMember& member);

private:
    base::FileHandle m_file;
    std::uint64_t m_size = 0;
};

using ZipContentSink = std::function<void(const unsigned char* bytes, std::size_t count)>;
// Hands the bytes of `member` as they are stored (compressed or not) to `sink`, piece by piece.
void readStoredMember(ZipReader& zip, const ZipMember& member, const ZipContentSink& sink);
// Hands the content of `member` to `sink` piece by piece, inflated, and checks it against the size
// and checksum the directory records for it.
void inflateMember(ZipReader& zip, const ZipMember& member, const ZipContentSink& sink);

} // namespace zelnor::workbook
