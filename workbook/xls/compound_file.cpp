#include "workbook/xls/compound_file.h"

#include "base/run_error.h"
#include "workbook/checked_output.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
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

// Where everything goes: the stream's sectors first, then the directory, the FAT and the DIFAT.
struct Layout {
    std::uint32_t streamSectors = 0;
    std::uint32_t fatSectors = 0;
    std::uint32_t difatSectors = 0;

    std::uint32_t directorySector() const { return streamSectors; }
    std::uint32_t firstFatSector() const { return streamSectors + 1; }
    std::uint32_t firstDifatSector() const { return firstFatSector() + fatSectors; }
    std::uint32_t totalSectors() const { return streamSectors + 1 + fatSectors + difatSectors; }
};

Layout planLayout(std::uint64_t streamSize) {
    Layout layout;
    layout.streamSectors = static_cast<std::uint32_t>((streamSize + kSectorSize - 1) / kSectorSize);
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

void putDirectoryEntry(unsigned char* at, std::u16string_view name, std::uint8_t type, std::uint32_t child,
                       std::uint32_t start, std::uint32_t size) {
    for (std::size_t i = 0; i < name.size(); ++i)
        putU16(at + 2 * i, static_cast<std::uint16_t>(name[i]));
    putU16(at + 64, static_cast<std::uint16_t>(2 * (name.size() + 1))); // with the terminating zero
    at[66] = type;
    at[67] = kBlack;
    putU32(at + 68, kNoStream); // left sibling
    putU32(at + 72, kNoStream); // right sibling
    putU32(at + 76, child);
    putU32(at + 116, start);
    putU32(at + 120, size); // the high 32 bits stay zero in version 3
}

Sector directory(std::u16string_view streamName, std::uint32_t streamSize) {
    Sector sector{};
    putDirectoryEntry(sector.data(), u"Root Entry", kStorageRoot, 1, kEndOfChain, 0);
    putDirectoryEntry(sector.data() + kDirectoryEntrySize, streamName, kStreamObject, kNoStream, 0,
                      streamSize);
    // The unused entries keep their sibling and child links at "none".
    for (std::size_t entry = 2; entry < kSectorSize / kDirectoryEntrySize; ++entry) {
        unsigned char* at = sector.data() + entry * kDirectoryEntrySize;
        putU32(at + 68, kNoStream);
        putU32(at + 72, kNoStream);
        putU32(at + 76, kNoStream);
    }
    return sector;
}

std::vector<std::uint32_t> fatEntries(const Layout& layout) {
    std::vector<std::uint32_t> fat(std::size_t{layout.fatSectors} * kFatEntriesPerSector, kFreeSector);
    for (std::uint32_t i = 0; i + 1 < layout.streamSectors; ++i)
        fat[i] = i + 1;
    fat[layout.streamSectors - 1] = kEndOfChain;
    fat[layout.directorySector()] = kEndOfChain;
    for (std::uint32_t i = 0; i < layout.fatSectors; ++i)
        fat[layout.firstFatSector() + i] = kFatSector;
    for (std::uint32_t i = 0; i < layout.difatSectors; ++i)
        fat[layout.firstDifatSector() + i] = kDifatSector;
    return fat;
}

} // namespace

void writeCompoundFile(const std::string& path, std::u16string_view streamName, std::string_view stream) {
    if (streamName.empty() || streamName.size() > 31)
        throw base::RunError(base::ErrorNumber::ApplicationDefined, "Invalid stream name").locate(path);
    // Version 3 keeps stream sizes in 32 bits.
    if (stream.size() > 0xFFFFFFFFu - kSectorSize)
        throw base::RunError(base::ErrorNumber::ApplicationDefined,
                             "The workbook is too large for an Excel 97-2003 file")
            .locate(path);
    const std::size_t paddedSize = std::max(stream.size(), kCompoundFileMinimumStreamSize);
    const Layout layout = planLayout(paddedSize);

    CheckedOutput file(path, CheckedOutput::Creation::CreateOrEmpty);
    file.write(header(layout).data(), kSectorSize);

    file.write(stream.data(), stream.size());
    static constexpr Sector kZeros{};
    for (std::size_t padding = std::size_t{layout.streamSectors} * kSectorSize - stream.size();
         padding > 0;) {
        const std::size_t chunk = std::min(padding, kSectorSize);
        file.write(kZeros.data(), chunk);
        padding -= chunk;
    }

    file.write(directory(streamName, static_cast<std::uint32_t>(paddedSize)).data(), kSectorSize);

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

} // namespace zelnor::workbook
