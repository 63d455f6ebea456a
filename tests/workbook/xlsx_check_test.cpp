// The read-back of a freshly written .xlsx, given archives damaged in each way a short or garbled
// write could leave them: every one must be refused, naming what is wrong.
#include "base/run_error.h"
#include "tests/support/temporary_folder.h"
#include "workbook/worksheet.h"
#include "workbook/xlsx/xlsx_check.h"
#include "workbook/xlsx/xlsx_writer.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>

namespace zelnor::workbook {
namespace {

// Writes one good workbook, then runs checkWrittenXlsx on a copy of its bytes for each row of a
// table of cases. The intact copy must pass, and the others must raise a RunError numbered 1004
// whose description holds the expected words. To aim the damage, the helpers follow the zip's own
// records: from the end record to a member's directory entry, then to its local header, then to
// its data. They check no bounds, so they need an archive whose records are still in place.
std::uint32_t read16(const std::string& bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// The low half comes first: bytes 78 56 34 12 give 0x5678 | 0x1234 << 16, which is 0x12345678.
std::uint32_t read32(const std::string& bytes, std::size_t at) {
    return read16(bytes, at) | (read16(bytes, at + 2) << 16);
}

// Overwrites four bytes in place, lowest first, so the offsets of everything else stay valid.
void put32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
}

// Where the central directory entry of member `name` begins (the archive has no comment).
std::size_t directoryEntryOf(const std::string& zip, std::string_view name) {
    // Without a comment the end record is exactly 22 bytes. It holds the number of entries at 10
    // and the directory's start at 16.
    const std::size_t end = zip.size() - 22;
    std::size_t at = read32(zip, end + 16);
    for (std::uint32_t index = 0; index < read16(zip, end + 10); ++index) {
        const std::size_t nameLength = read16(zip, at + 28);
        if (zip.compare(at + 46, nameLength, name) == 0)
            return at;
        // An entry is 46 fixed bytes, then name, extra field and comment. A 13-byte name with
        // neither of the others moves on by 59.
        at += 46 + nameLength + read16(zip, at + 30) + read16(zip, at + 32);
    }
    // An ASSERT macro needs a void function, so the failure is recorded and an offset still
    // returned.
    ADD_FAILURE() << name << " is not in the archive";
    return 0;
}

std::size_t localHeaderOf(const std::string& zip, std::string_view name) {
    return read32(zip, directoryEntryOf(zip, name) + 42);
}

// The offsets of the fields of a central directory entry, and of a local header.
constexpr std::size_t kDirectoryCrc = 16;
constexpr std::size_t kDirectoryCompressedSize = 20;
constexpr std::size_t kDirectorySize = 24;
constexpr std::size_t kLocalCompressedSize = 18;
constexpr std::size_t kLocalHeaderSize = 30;

// Uses the name and extra lengths of the local header, since its extra field may differ in length
// from the directory's.
std::size_t dataOf(const std::string& zip, std::string_view name) {
    const std::size_t header = localHeaderOf(zip, name);
    return header + kLocalHeaderSize + read16(zip, header + 26) + read16(zip, header + 28);
}

TEST(XlsxCheck, RefusesEveryDamagedArchiveNamingWhatIsWrong) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table may capture nothing.
        void (*damage)(std::string& zip);
        std::int64_t extraRowsExpected;
        const char* reason; // nullptr: the archive is whole
    };
    // Static, so that those lambdas can use it without a capture.
    static const auto changeSheet = [](std::string& zip, std::size_t field, std::int64_t by) {
        const std::size_t at = directoryEntryOf(zip, kSheetPart) + field;
        put32(zip, at, static_cast<std::uint32_t>(read32(zip, at) + by));
    };
    // The second case damages nothing: it expects 201 rows of a sheet of 200. Reasons are
    // fragments, so " does not " also accepts " does not match its checksum".
    const Case cases[] = {
        {"whole", [](std::string&) {}, 0, nullptr},
        {"a row fewer than the sheet had", [](std::string&) {}, 1, "the worksheet holds 200 of 201 rows"},
        {"a byte of the sheet's deflated data changed",
         [](std::string& zip) { zip[dataOf(zip, kSheetPart) + 200] ^= 0x55; }, 0, " does not "},
        {"the sheet's checksum", [](std::string& zip) { changeSheet(zip, kDirectoryCrc, 1); }, 0,
         " does not match its checksum"},
        {"the sheet's size a byte less", [](std::string& zip) { changeSheet(zip, kDirectorySize, -1); }, 0,
         " does not match its checksum"},
        {"the sheet's size a byte more", [](std::string& zip) { changeSheet(zip, kDirectorySize, 1); }, 0,
         " does not match its checksum"},
        {"the sheet's stored data cut short",
         [](std::string& zip) {
             // Both copies of the compressed size shrink by 100, so they still agree with each
             // other while the file keeps its length.
             changeSheet(zip, kDirectoryCompressedSize, -100);
             const std::size_t at = localHeaderOf(zip, kSheetPart) + kLocalCompressedSize;
             put32(zip, at, read32(zip, at) - 100);
         },
         0, " is cut short"},
        {"the sheet's local header overwritten",
         [](std::string& zip) { zip[localHeaderOf(zip, kSheetPart)] = 'X'; }, 0, " has no header"},
        {"the styles renamed",
         [](std::string& zip) { zip[directoryEntryOf(zip, "xl/styles.xml") + 46 + 9] = 'Z'; }, 0,
         "xl/styles.xml is missing"},
        {"the file cut short", [](std::string& zip) { zip.resize(zip.size() - 10); }, 0,
         "no zip directory at its end"},
    };
    Worksheet written;
    // The sheet must deflate to more than 200 bytes, because one case changes the byte at offset
    // 200 of its data.
    for (std::int32_t row = 1; row <= 200; ++row)
        written.setCellText(row, 2, u"control " + std::u16string(static_cast<std::size_t>(row % 40), u'x'));
    test::TemporaryFolder folder;
    const std::string original = folder / "original.xlsx";
    writeXlsx(written, original);
    const std::string bytes = test::readFile(original);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy, so damage never adds up between cases.
        std::string damaged = bytes;
        c.damage(damaged);
        const std::string path = folder.write("damaged.xlsx", damaged);
        try {
            checkWrittenXlsx(path, written.lastRow() + c.extraRowsExpected);
            if (c.reason != nullptr)
                ADD_FAILURE() << "accepted, though " << c.reason;
        } catch (const base::RunError& error) {
            // Stops before a null reason reaches find below.
            ASSERT_NE(c.reason, nullptr) << error.what();
            EXPECT_EQ(error.number(), 1004);
            EXPECT_NE(error.description().find("the workbook written is incomplete"), std::string::npos)
                << error.description();
            EXPECT_NE(error.description().find(c.reason), std::string::npos) << error.description();
        }
    }
}

} // namespace
} // namespace zelnor::workbook
