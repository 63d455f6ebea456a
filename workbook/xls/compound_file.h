#pragma once
// A compound file (the OLE2 container of Excel 97-2003 workbooks) holding streams under its root
// storage, written in version 3 with 512-byte sectors.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zelnor::workbook {

// The smallest stream the container stores in ordinary sectors; anything shorter would belong in
// the mini stream, which this writer never builds, so shorter streams are padded with zero bytes up
// to this size (readers stop at the workbook's last EOF record and never look at the padding).
inline constexpr std::size_t kCompoundFileMinimumStreamSize = 4096;

// One stream of a compound file: its name (1 to 31 characters, distinct from the others' in any
// letter case) and its bytes.
struct CompoundStream {
    std::u16string_view name;
    std::string_view bytes;
};

// Writes the compound file `path` (created or emptied) holding `streams` (at least one), stored one
// after the other in the order given. A bad name is error 1004 "Invalid stream name"; a failed write
// is error 1004 naming the reason, located at `path`; the file may then be left incomplete, so
// callers write to a temporary name.
void writeCompoundFile(const std::string& path, std::span<const CompoundStream> streams);

// The same for one stream named `streamName` holding `stream`.
void writeCompoundFile(const std::string& path, std::u16string_view streamName, std::string_view stream);

} // namespace zelnor::workbook
