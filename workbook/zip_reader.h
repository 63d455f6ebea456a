#pragma once
// Reading back the zip container of a workbook this program has just written: its members as the
// central directory lists them, and their content inflated. The container is the one libxlsxwriter
// writes: no archive comment, no zip64 records. Anything amiss is error 1004 "Unable to save the
// workbook: the workbook written is incomplete, as when the disk is full: …" naming it; a failed read
// is the system's error in the form of a failed save.
#include "base/file_handle.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zelnor::workbook {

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
