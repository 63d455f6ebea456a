#include "workbook/xls/compound_file.h"

#include "base/run_error.h"
#include "workbook/checked_output.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace zelnor::workbook {

namespace {

constexpr std::size_t kSectorSize = 512;
constexpr std::uint32_t kFatEntriesPerSector = kSectorSize / 4;
// The header holds the first 109 FAT sector numbers; each DIFAT sector holds 127 more and the
// number of the next DIFAT sector.
constexpr std::uint32_t kHeaderDifatEntries = 109;
constexpr std::uint32_t kDifatEntriesPerSector = kFatEntriesPerSector - 1;
constexpr std::size_t kDirectoryEntrySize = 128;

// Special sector numbers of the FAT and of chains.
constexpr std::uint32_t kDifatSector = 0xFFFFFFFC;
constexpr std::uint32_t kFatSector = 0xFFFFFFFD;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;

constexpr std::uint8_t kStorageRoot = 5;
constexpr std::uint8_t kStreamObject = 2;
constexpr std::uint8_t kRed = 0;
constexpr std::uint8_t kBlack = 1;

using Sector = std::array<unsigned char, kSectorSize>;

void putU16(unsigned char* at, std::uint16_t value) {
    at[0] = static_cast<unsigned char>(value & 0xFF);
    at[1] = static_cast<unsigned char>(value >> 8);
}

void putU32(unsigned char* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>((value >> (8 * i)) & 0xFF);
}

// Where everything goes: the streams' sectors first, one stream after another, then the directory,
// the FAT and the DIFAT.
struct Layout {
    std::vector<std::uint32_t> streamStarts; // each stream's first sector
    std::uint32_t streamSectors = 0;         // of all streams
    std::uint32_t directorySectors = 0;
    std::uint32_t fatSectors = 0;
    std::uint32_t difatSectors = 0;

    std::uint32_t directorySector() const { return streamSectors; }
    std::uint32_t firstFatSector() const { return streamSectors + directorySectors; }
    std::uint32_t firstDifatSector() const { return firstFatSector() + fatSectors; }
    std::uint32_t totalSectors() const { return firstDifatSector() + difatSectors; }
};

std::uint32_t sectorsFor(std::uint64_t bytes) {
    return static_cast<std::uint32_t>((bytes + kSectorSize - 1) / kSectorSize);
}

Layout planLayout(std::span<const std::uint64_t> streamSizes) {
    Layout layout;
    for (const std::uint64_t size : streamSizes) {
        layout.streamStarts.push_back(layout.streamSectors);
        layout.streamSectors += sectorsFor(size);
    }
    layout.directorySectors = sectorsFor((streamSizes.size() + 1) * kDirectoryEntrySize);
    // The FAT must also map its own sectors and the DIFAT's, so grow both until they cover the file.
    layout.fatSectors = 1;
    for (;;) {
        const std::uint32_t fatNeeded =
            (layout.totalSectors() + kFatEntriesPerSector - 1) / kFatEntriesPerSector;
        const std::uint32_t difatNeeded =
            fatNeeded > kHeaderDifatEntries
                ? (fatNeeded - kHeaderDifatEntries + kDifatEntriesPerSector - 1) / kDifatEntriesPerSector
                : 0;
        if (fatNeeded == layout.fatSectors && difatNeeded == layout.difatSectors)
            return layout;
        layout.fatSectors = std::max(fatNeeded, layout.fatSectors);
        layout.difatSectors = std::max(difatNeeded, layout.difatSectors);
    }
}

Sector header(const Layout& layout) {
    Sector sector{};
    static constexpr unsigned char kSignature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(sector.data(), kSignature, sizeof kSignature);
    unsigned char* at = sector.data();
    putU16(at + 24, 0x003E); // minor version
    putU16(at + 26, 0x0003); // major version 3: 512-byte sectors
    putU16(at + 28, 0xFFFE); // little-endian byte order mark
    putU16(at + 30, 9);      // sector size 2^9
    putU16(at + 32, 6);      // mini sector size 2^6
    putU32(at + 40, 0);      // directory sector count: always 0 in version 3
    putU32(at + 44, layout.fatSectors);
    putU32(at + 48, layout.directorySector());
    putU32(at + 52, 0); // transaction signature
    putU32(at + 56, static_cast<std::uint32_t>(kCompoundFileMinimumStreamSize));
    putU32(at + 60, kEndOfChain); // no mini FAT
    putU32(at + 64, 0);
    putU32(at + 68, layout.difatSectors ? layout.firstDifatSector() : kEndOfChain);
    putU32(at + 72, layout.difatSectors);
    for (std::uint32_t i = 0; i < kHeaderDifatEntries; ++i)
        putU32(at + 76 + 4 * i, i < layout.fatSectors ? layout.firstFatSector() + i : kFreeSector);
    return sector;
}

struct DirectoryEntry {
    std::u16string_view name;
    std::uint8_t type = kStreamObject;
    std::uint8_t colour = kBlack;
    std::uint32_t left = kNoStream;
    std::uint32_t right = kNoStream;
    std::uint32_t child = kNoStream;
    std::uint32_t start = kEndOfChain;
    std::uint32_t size = 0;
};

void putDirectoryEntry(unsigned char* at, const DirectoryEntry& entry) {
    for (std::size_t i = 0; i < entry.name.size(); ++i)
        putU16(at + 2 * i, static_cast<std::uint16_t>(entry.name[i]));
    putU16(at + 64, static_cast<std::uint16_t>(2 * (entry.name.size() + 1))); // with the terminating zero
    at[66] = entry.type;
    at[67] = entry.colour;
    putU32(at + 68, entry.left);
    putU32(at + 72, entry.right);
    putU32(at + 76, entry.child);
    putU32(at + 116, entry.start);
    putU32(at + 120, entry.size); // the high 32 bits stay zero in version 3
}

// The order of the entries in a storage's tree: the shorter name first, names of one length by
// their upper-case letters (the names written here are ASCII).
int compareNames(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    const auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i]))
            return upper(a[i]) < upper(b[i]) ? -1 : 1;
    return 0;
}

// The root's children form a red-black tree. A tree balanced by halving the sorted entries has
// every leaf on its last two levels; colouring the last level red when it lies below the root
// gives every path the same number of black entries.
std::uint32_t linkTree(std::vector<DirectoryEntry>& entries, const std::vector<std::uint32_t>& sorted,
                       std::size_t first, std::size_t end, std::size_t depth, std::size_t lastDepth) {
    if (first == end)
        return kNoStream;
    const std::size_t middle = first + (end - first) / 2;
    DirectoryEntry& entry = entries[sorted[middle]];
    entry.colour = depth == lastDepth && depth > 0 ? kRed : kBlack;
    entry.left = linkTree(entries, sorted, first, middle, depth + 1, lastDepth);
    entry.right = linkTree(entries, sorted, middle + 1, end, depth + 1, lastDepth);
    return sorted[middle];
}

std::vector<unsigned char> directory(std::span<const CompoundStream> streams,
                                     std::span<const std::uint64_t> sizes, const Layout& layout) {
    std::vector<DirectoryEntry> entries(streams.size() + 1);
    entries[0].name = u"Root Entry";
    entries[0].type = kStorageRoot;
    std::vector<std::uint32_t> sorted;
    for (std::size_t i = 0; i < streams.size(); ++i) {
        DirectoryEntry& entry = entries[i + 1];
        entry.name = streams[i].name;
        entry.start = layout.streamStarts[i];
        entry.size = static_cast<std::uint32_t>(sizes[i]);
        sorted.push_back(static_cast<std::uint32_t>(i + 1));
    }
    std::sort(sorted.begin(), sorted.end(), [&entries](std::uint32_t a, std::uint32_t b) {
        return compareNames(entries[a].name, entries[b].name) < 0;
    });
    std::size_t lastDepth = 0;
    while ((std::size_t{2} << lastDepth) - 1 < sorted.size())
        ++lastDepth;
    entries[0].child = linkTree(entries, sorted, 0, sorted.size(), 0, lastDepth);

    std::vector<unsigned char> bytes(std::size_t{layout.directorySectors} * kSectorSize, 0);
    for (std::size_t i = 0; i < bytes.size() / kDirectoryEntrySize; ++i) {
        unsigned char* at = bytes.data() + i * kDirectoryEntrySize;
        if (i < entries.size()) {
            putDirectoryEntry(at, entries[i]);
        } else {
            // The unused entries keep their sibling and child links at "none".
            putU32(at + 68, kNoStream);
            putU32(at + 72, kNoStream);
            putU32(at + 76, kNoStream);
        }
    }
    return bytes;
}

std::vector<std::uint32_t> fatEntries(const Layout& layout) {
    std::vector<std::uint32_t> fat(std::size_t{layout.fatSectors} * kFatEntriesPerSector, kFreeSector);
    const auto chain = [&fat](std::uint32_t first, std::uint32_t count) {
        for (std::uint32_t i = first; i + 1 < first + count; ++i)
            fat[i] = i + 1;
        fat[first + count - 1] = kEndOfChain;
    };
    for (std::size_t i = 0; i < layout.streamStarts.size(); ++i) {
        const std::uint32_t end =
            i + 1 < layout.streamStarts.size() ? layout.streamStarts[i + 1] : layout.streamSectors;
        chain(layout.streamStarts[i], end - layout.streamStarts[i]);
    }
    chain(layout.directorySector(), layout.directorySectors);
    for (std::uint32_t i = 0; i < layout.fatSectors; ++i)
        fat[layout.firstFatSector() + i] = kFatSector;
    for (std::uint32_t i = 0; i < layout.difatSectors; ++i)
        fat[layout.firstDifatSector() + i] = kDifatSector;
    return fat;
}

} // namespace

void writeCompoundFile(const std::string& path, std::span<const CompoundStream> streams) {
    // Version 3 keeps stream sizes in 32 bits, and sector numbers must stay below the special ones.
    std::vector<std::uint64_t> sizes;
    std::uint64_t totalSize = 0;
    for (std::size_t i = 0; i < streams.size(); ++i) {
        const std::u16string_view name = streams[i].name;
        bool duplicate = false;
        for (std::size_t j = 0; j < i; ++j)
            duplicate = duplicate || compareNames(name, streams[j].name) == 0;
        if (name.empty() || name.size() > 31 || duplicate)
            throw base::RunError(base::ErrorNumber::ApplicationDefined, "Invalid stream name").locate(path);
        sizes.push_back(std::max<std::uint64_t>(streams[i].bytes.size(), kCompoundFileMinimumStreamSize));
        totalSize += sizes.back() + kSectorSize;
    }
    if (streams.empty())
        throw base::RunError(base::ErrorNumber::ApplicationDefined, "Invalid stream name").locate(path);
    if (totalSize > 0xFFFFFFFFu)
        throw base::RunError(base::ErrorNumber::ApplicationDefined,
                             "The workbook is too large for an Excel 97-2003 file")
            .locate(path);
    const Layout layout = planLayout(sizes);

    CheckedOutput file(path, CheckedOutput::Creation::CreateOrEmpty);
    file.write(header(layout).data(), kSectorSize);

    // A short stream is padded with zero bytes to the cutoff, every stream to a whole sector.
    static constexpr Sector kZeros{};
    for (std::size_t i = 0; i < streams.size(); ++i) {
        const std::string_view bytes = streams[i].bytes;
        file.write(bytes.data(), bytes.size());
        const std::uint32_t end = i + 1 < streams.size() ? layout.streamStarts[i + 1] : layout.streamSectors;
        for (std::size_t padding = std::size_t{end - layout.streamStarts[i]} * kSectorSize - bytes.size();
             padding > 0;) {
            const std::size_t chunk = std::min(padding, kSectorSize);
            file.write(kZeros.data(), chunk);
            padding -= chunk;
        }
    }

    const std::vector<unsigned char> entries = directory(streams, sizes, layout);
    file.write(entries.data(), entries.size());

    const std::vector<std::uint32_t> fat = fatEntries(layout);
    Sector sector{};
    for (std::size_t i = 0; i < fat.size(); ++i) {
        putU32(sector.data() + 4 * (i % kFatEntriesPerSector), fat[i]);
        if ((i + 1) % kFatEntriesPerSector == 0)
            file.write(sector.data(), sector.size());
    }

    for (std::uint32_t d = 0; d < layout.difatSectors; ++d) {
        sector.fill(0);
        for (std::uint32_t i = 0; i < kDifatEntriesPerSector; ++i) {
            const std::uint32_t fatIndex = kHeaderDifatEntries + d * kDifatEntriesPerSector + i;
            putU32(sector.data() + 4 * i,
                   fatIndex < layout.fatSectors ? layout.firstFatSector() + fatIndex : kFreeSector);
        }
        putU32(sector.data() + 4 * kDifatEntriesPerSector,
               d + 1 < layout.difatSectors ? layout.firstDifatSector() + d + 1 : kEndOfChain);
        file.write(sector.data(), sector.size());
    }
    file.close();
}

void writeCompoundFile(const std::string& path, std::u16string_view streamName, std::string_view stream) {
    const CompoundStream streams[] = {{streamName, stream}};
    writeCompoundFile(path, streams);
}

} // namespace zelnor::workbook
