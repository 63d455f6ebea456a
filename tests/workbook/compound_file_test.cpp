/*
 * Checks writeCompoundFile by writing real files and having read_compound.py read them back, then
 * comparing sizes, checksums and sector counts with values worked out here. Contents come from
 * patternedBytes, and crc32Hex gives the checksum to expect, taken after short streams are padded
 * to the cutoff as the writer pads them. One suite varies the size of a single stream around the
 * points where the sector tables grow, another stores several streams together, and the last test
 * expects an error and reads nothing back.
 */
#include "base/run_error.h"
#include "base/unicode.h"
#include "tests/support/json_quoted.h"
#include "tests/support/temporary_folder.h"
#include "tests/support/workbook_readers.h"
#include "workbook/xls/compound_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace zelnor::workbook {
namespace {

// The CRC-32 of zlib, worked out here so that the expected value does not depend on the reader.
// The result is eight lower-case hex digits with leading zeros, and the script's text must match
// it exactly; empty input gives "00000000".
std::string crc32Hex(const std::string& bytes) {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        // Entry n is the remainder of the single byte n, taken bit by bit, so the loop over the
        // data needs one lookup a byte.
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : bytes)
        crc = table[(crc ^ static_cast<unsigned char>(byte)) & 0xFF] ^ (crc >> 8);
    char text[9];
    std::snprintf(text, sizeof text, "%08x", crc ^ 0xFFFFFFFFu);
    return text;
}

// Bytes that differ from sector to sector, so that a sector out of place shows in the checksum.
std::string patternedBytes(std::size_t size) {
    std::string bytes(size, '\0');
    // 512 * 7 is a multiple of 256, so without i / 512 all sectors would be alike. With it byte 0
    // is 0 and byte 512 is 1. The pattern repeats after 256 sectors.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 512) & 0xFF);
    return bytes;
}

constexpr std::size_t kSector = 512;

// One stream size and the table sectors it must lead to. For 13,842 stream sectors, one directory
// and 109 FAT sectors make 13,952, exactly 109 * 128. One byte more takes another stream sector,
// so a 110th FAT sector is needed, and with it a DIFAT sector.
struct ContainerCase {
    const char* name;
    std::size_t streamSize;
    std::size_t expectedFatSectors;
    std::size_t expectedDifatSectors;
};

// 109 FAT sectors, kept in the header, map 13,952 sectors; the directory and the FAT take 110 of
// them, so 13,842 stream sectors are the most without a DIFAT sector. Each DIFAT sector adds 127.
const ContainerCase kContainerCases[] = {
    {"TinyStreamPaddedToMiniStreamCutoff", 100, 1, 0},
    {"StreamOfExactlyTheCutoff", 4096, 1, 0},
    {"StreamEndingInsideASector", 4097, 1, 0},
    {"LargestStreamWithoutDifat", 13842 * kSector, 109, 0},
    {"OneSectorMoreNeedsADifatSector", 13842 * kSector + 1, 110, 1},
    {"SecondDifatSector", (109 + 127) * 128 * kSector, 238, 2},
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in place of the
// struct's raw bytes.
void PrintTo(const ContainerCase& param, std::ostream* out) {
    *out << param.name;
}

class CompoundFileLayout : public ::testing::TestWithParam<ContainerCase> {};

TEST_P(CompoundFileLayout, XlrdReadsTheStreamBackWithConsistentSectorTables) {
    const ContainerCase& param = GetParam();
    test::TemporaryFolder folder;
    const std::string path = folder / "container.xls";
    const std::string stream = patternedBytes(param.streamSize);
    writeCompoundFile(path, u"Workbook", stream);

    const auto facts = test::runReader("read_compound.py", {path, "Workbook"});
    // "<missing>" is what ReaderFacts gives for an absent key, so this passes when the script
    // printed no such fact.
    EXPECT_EQ(facts["problem"], "<missing>");
    EXPECT_EQ(facts["fat sectors"], std::to_string(param.expectedFatSectors));
    EXPECT_EQ(facts["difat sectors"], std::to_string(param.expectedDifatSectors));
    // A short stream comes back padded with zero bytes to the cutoff.
    std::string expected = stream;
    if (expected.size() < kCompoundFileMinimumStreamSize)
        expected.resize(kCompoundFileMinimumStreamSize, '\0');
    EXPECT_EQ(facts["stream size"], std::to_string(expected.size()));
    EXPECT_EQ(facts["stream crc32"], crc32Hex(expected));
    // Stream sectors rounded up, one directory sector, then the FAT and DIFAT sectors. The header
    // takes one more sector's room below: 4,097 bytes give 9 + 1 + 1 = 11 sectors and a file of 12
    // * 512 = 6,144 bytes.
    const std::size_t sectors =
        (expected.size() + kSector - 1) / kSector + 1 + param.expectedFatSectors + param.expectedDifatSectors;
    EXPECT_EQ(facts["file size"], std::to_string((sectors + 1) * kSector));
}

// The names become part of the test names, so they must be unique and hold nothing but letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Sizes, CompoundFileLayout, ::testing::ValuesIn(kContainerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Several streams lie one after another; each must come back whole by its name, and olefile, which
// walks the directory's tree of siblings, must find every one. Six streams take a second directory
// sector.
TEST(CompoundFileStreams, EveryStreamComesBackByItsNameAndTheDirectoryTreeHoldsThemAll) {
    const std::vector<std::vector<std::pair<std::u16string, std::size_t>>> cases = {
        {{u"Workbook", 5000}, {u"\x05SummaryInformation", 200}, {u"\x05DocumentSummaryInformation", 100}},
        {{u"Workbook", 100}, {u"Book", 9000}},
        {{u"A", 1}, {u"bb", 4096}, {u"CCC", 4097}, {u"dd2", 10}, {u"e", 513}, {u"ffffff", 0}},
    };
    for (const auto& streams : cases) {
        SCOPED_TRACE(streams.size());
        test::TemporaryFolder folder;
        const std::string path = folder / "streams.xls";
        std::vector<std::string> contents;
        std::vector<CompoundStream> given;
        // With the room reserved, push_back does not move the strings already in `contents`, so
        // references to them taken through `given` stay valid.
        contents.reserve(streams.size());
        for (const auto& [name, size] : streams) {
            // Adding the name's length gives the streams of a case different lengths, so one
            // returned under another's name shows. It also leaves no stream empty: "ffffff" gets 6
            // bytes.
            contents.push_back(patternedBytes(size + name.size()));
            given.push_back({name, contents.back()});
        }
        writeCompoundFile(path, given);

        std::vector<std::string> names;
        for (const auto& [name, size] : streams)
            names.push_back(base::toUtf8(name));
        // The listing is compared as text, so order and separators count: sorted by UTF-8 bytes,
        // capitals come before small letters, as in ["Book", "Workbook"].
        std::sort(names.begin(), names.end());
        std::string listed = "[";
        for (const auto& name : names)
            listed += (listed.size() > 1 ? ", " : "") + test::jsonQuoted(base::fromUtf8(name));
        listed += "]";
        for (std::size_t i = 0; i < streams.size(); ++i) {
            SCOPED_TRACE(base::toUtf8(streams[i].first));
            // The script runs once for each stream, and the full listing is checked every time.
            const auto facts = test::runReader("read_compound.py", {path, base::toUtf8(streams[i].first)});
            EXPECT_EQ(facts["problem"], "<missing>");
            std::string expected = contents[i];
            if (expected.size() < kCompoundFileMinimumStreamSize)
                expected.resize(kCompoundFileMinimumStreamSize, '\0');
            EXPECT_EQ(facts["stream size"], std::to_string(expected.size()));
            EXPECT_EQ(facts["stream crc32"], crc32Hex(expected));
            EXPECT_EQ(facts["streams"], listed);
        }
    }
}

TEST(CompoundFileStreams, NamesThatDifferOnlyInLetterCaseAreRefused) {
    test::TemporaryFolder folder;
    // The contents differ, so the clash lies in the names alone.
    const CompoundStream streams[] = {{u"Workbook", "a"}, {u"WORKBOOK", "b"}};
    try {
        writeCompoundFile(folder / "twice.xls", streams);
        // Reached when the write succeeds; without it the test would pass with no error thrown.
        ADD_FAILURE() << "no error";
    } catch (const base::RunError& error) {
        EXPECT_EQ(error.number(), 1004);
        EXPECT_EQ(error.description(), "Invalid stream name");
    }
}

} // namespace
} // namespace zelnor::workbook
