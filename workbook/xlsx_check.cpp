/*
 * Decides whether a finished .xlsx file is whole by reading it back from disk, and throws a save
 * error at the first thing amiss. ZipFile lists the members from the central directory; for each,
 * inflateMember() feeds the content to a fresh ContentCheck, which keeps a running checksum,
 * length, row count and short tail instead of the content itself. checkWrittenXlsx() compares
 * those figures with the directory, the expected ending and the expected number of rows, and last
 * makes sure that the required parts were seen.
 */
#include "workbook/xlsx_check.h"

#include "base/file_handle.h"
#include "base/run_error.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <set>
#include <string_view>
#include <vector>
#include <zlib.h>

namespace zelnor::workbook {

namespace {

constexpr std::string_view kSheetPart = "xl/worksheets/sheet1.xml";
// Compared byte for byte with the names in the directory, so case and the absence of a leading
// slash matter.
constexpr std::array<std::string_view, 5> kRequiredParts{"[Content_Types].xml", "_rels/.rels",
                                                         "xl/workbook.xml", "xl/styles.xml", kSheetPart};
constexpr std::uint32_t kEndOfDirectorySignature = 0x06054b50;
constexpr std::uint32_t kDirectoryEntrySignature = 0x02014b50;
constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::size_t kEndOfDirectorySize = 22;
constexpr std::size_t kDirectoryEntrySize = 46;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kChunkSize = 64 * 1024;

std::uint32_t u16At(const unsigned char* at) {
    return static_cast<std::uint32_t>(at[0] | (at[1] << 8));
}
std::uint32_t u32At(const unsigned char* at) {
    return u16At(at) | (u16At(at + 2) << 16);
}

[[noreturn]] void incomplete(std::string_view what) {
    std::string reason = "the workbook written is incomplete, as when the disk is full: ";
    reason += what;
    throw base::saveError(reason);
}

struct Member {
    std::string name;
    std::uint32_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
};

class ZipFile {
public:
    explicit ZipFile(const std::string& path) {
        if (const int error = m_file.open(path.c_str(), "rb"); error != 0)
            throw base::saveError(error);
        if (std::fseek(m_file.get(), 0, SEEK_END) != 0)
            throw base::saveError(errno);
        const long size = std::ftell(m_file.get());
        if (size < 0)
            throw base::saveError(errno);
        m_size = static_cast<std::uint64_t>(size);
    }

    std::uint64_t size() const noexcept { return m_size; }

    // Reads `count` bytes at `offset`; false when the file ends first.
    bool read(std::uint64_t offset, unsigned char* bytes, std::size_t count) {
        // Written without offset + count, which could wrap: with size 100, offset 90 and count 20,
        // 20 is compared with 10 and the read is refused.
        if (offset > m_size || count > m_size - offset)
            return false;
        if (std::fseek(m_file.get(), static_cast<long>(offset), SEEK_SET) != 0)
            throw base::saveError(errno);
        if (std::fread(bytes, 1, count, m_file.get()) != count) {
            if (std::ferror(m_file.get()))
                throw base::saveError(EIO);
            return false;
        }
        return true;
    }

    std::vector<Member> members() {
        // libxlsxwriter writes no archive comment, so the directory's end record closes the file.
        std::array<unsigned char, kEndOfDirectorySize> end{};
        // The size test must come first, since the unsigned subtraction would wrap on a shorter
        // file.
        if (m_size < end.size() || !read(m_size - end.size(), end.data(), end.size()) ||
            u32At(end.data()) != kEndOfDirectorySignature)
            incomplete("no zip directory at its end");
        const std::uint32_t count = u16At(end.data() + 10);
        std::uint64_t at = u32At(end.data() + 16);
        std::vector<Member> members;
        for (std::uint32_t index = 0; index < count; ++index) {
            std::array<unsigned char, kDirectoryEntrySize> entry{};
            if (!read(at, entry.data(), entry.size()) || u32At(entry.data()) != kDirectoryEntrySignature)
                incomplete("the zip directory is cut short");
            Member member;
            member.method = u16At(entry.data() + 10);
            member.crc = u32At(entry.data() + 16);
            member.compressedSize = u32At(entry.data() + 20);
            member.size = u32At(entry.data() + 24);
            member.offset = u32At(entry.data() + 42);
            const std::uint32_t nameLength = u16At(entry.data() + 28);
            member.name.resize(nameLength);
            if (!read(at + entry.size(), reinterpret_cast<unsigned char*>(member.name.data()), nameLength))
                incomplete("the zip directory is cut short");
            // The extra field and comment are not read, but must be counted to land on the next
            // entry: a 24-byte name with neither moves `at` on by 70.
            at += entry.size() + nameLength + u16At(entry.data() + 30) + u16At(entry.data() + 32);
            members.push_back(std::move(member));
        }
        return members;
    }

    // Where the data of `member` begins, past its local header.
    std::uint64_t dataOffset(const Member& member) {
        std::array<unsigned char, kLocalHeaderSize> header{};
        if (!read(member.offset, header.data(), header.size()) ||
            u32At(header.data()) != kLocalHeaderSignature)
            incomplete(member.name + " has no header");
        // The two lengths are those of the local header, whose extra field need not be as long as
        // the directory's.
        return member.offset + header.size() + u16At(header.data() + 26) + u16At(header.data() + 28);
    }

private:
    base::FileHandle m_file;
    std::uint64_t m_size = 0;
};

// What a member's content shows once inflated: its checksum, its length, how it ends and how many
// rows it opens.
class ContentCheck {
public:
    // Chunks may be cut anywhere, even inside a tag. The new bytes are therefore joined to the
    // kept tail before the search, which resumes at m_scanFrom.
    void add(const unsigned char* bytes, std::size_t count) {
        m_crc = crc32(m_crc, bytes, static_cast<uInt>(count));
        m_size += count;
        m_tail.append(reinterpret_cast<const char*>(bytes), count);
        for (std::size_t at = m_tail.find(kRowStart, m_scanFrom); at != std::string::npos;
             at = m_tail.find(kRowStart, at + 1))
            ++m_rows;
        // A row tag may begin in the last bytes and end in the next chunk: those are scanned again.
        std::size_t next =
            std::max(m_scanFrom, m_tail.size() - std::min(m_tail.size(), kRowStart.size() - 1));
        // After a first chunk of 65536 bytes `next` is 65532; dropping 65472 bytes leaves 64 and
        // moves it to 60. As it lies at most 4 bytes before the end and 64 are kept, the
        // subtraction cannot wrap.
        if (m_tail.size() > kTailKept) {
            const std::size_t dropped = m_tail.size() - kTailKept;
            m_tail.erase(0, dropped);
            next -= dropped;
        }
        m_scanFrom = next;
    }
    std::uint32_t crc() const noexcept { return static_cast<std::uint32_t>(m_crc); }
    std::uint64_t size() const noexcept { return m_size; }
    std::int64_t rows() const noexcept { return m_rows; }
    // Trailing blanks and line ends are dropped first, so a newline after the last tag is
    // accepted.
    bool endsWith(std::string_view closing) const {
        std::string_view tail = m_tail;
        while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r' || tail.back() == ' '))
            tail.remove_suffix(1);
        return tail.ends_with(closing);
    }

private:
    // The trailing space keeps elements such as <rowBreaks> from being counted; a row tag without
    // attributes would not be counted either. The length sets the overlap between scans: 5 - 1 = 4
    // bytes, too few for a whole match, so no row is counted twice.
    static constexpr std::string_view kRowStart = "<row ";
    // Must hold the longest closing tag asked for, the 12 characters of </worksheet>, and the
    // blanks that may follow it.
    static constexpr std::size_t kTailKept = 64;

    uLong m_crc = crc32(0, nullptr, 0);
    std::uint64_t m_size = 0;
    std::string m_tail;
    std::size_t m_scanFrom = 0;
    std::int64_t m_rows = 0;
};

void inflateMember(ZipFile& zip, const Member& member, ContentCheck& check) {
    std::uint64_t at = zip.dataOffset(member);
    std::uint64_t left = member.compressedSize;
    std::vector<unsigned char> input(kChunkSize);
    if (member.method == 0) {
        while (left > 0) {
            const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(left, input.size()));
            if (!zip.read(at, input.data(), count))
                incomplete(member.name + " is cut short");
            check.add(input.data(), count);
            at += count;
            left -= count;
        }
        return;
    }
    if (member.method != Z_DEFLATED)
        incomplete(member.name + " is stored in an unknown way");
    // Zeroed fields make zlib use its own allocator and start with no input. The negative window
    // bits below select raw deflate data, as a zip stores it.
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        throw base::RunError(base::ErrorNumber::OutOfMemory);
    // Declared once inflateInit2() has succeeded, so that inflateEnd() runs on every way out from
    // here, thrown errors included.
    struct End {
        z_stream& stream;
        ~End() { inflateEnd(&stream); }
    } end{stream};
    std::vector<unsigned char> output(kChunkSize);
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        if (stream.avail_in == 0) {
            if (left == 0)
                incomplete(member.name + " is cut short");
            const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(left, input.size()));
            if (!zip.read(at, input.data(), count))
                incomplete(member.name + " is cut short");
            at += count;
            left -= count;
            stream.next_in = input.data();
            stream.avail_in = static_cast<uInt>(count);
        }
        stream.next_out = output.data();
        stream.avail_out = static_cast<uInt>(output.size());
        status = inflate(&stream, Z_NO_FLUSH);
        if (status == Z_MEM_ERROR)
            throw base::RunError(base::ErrorNumber::OutOfMemory);
        if (status != Z_OK && status != Z_STREAM_END)
            incomplete(member.name + " does not inflate");
        // The call that reports Z_STREAM_END may still deliver output, so this comes before the
        // loop tests the status.
        check.add(output.data(), output.size() - stream.avail_out);
    }
}

// Other parts have different root elements, so they are asked only for a final >, which a cut
// inside a tag or text would lack.
std::string_view closingTagOf(std::string_view name) {
    if (name == kSheetPart)
        return "</worksheet>";
    return ">";
}

} // namespace

// `rows` must equal the number of row tags in the sheet exactly, whatever those rows hold.
// Returning without an exception is the sign of success.
void checkWrittenXlsx(const std::string& path, std::int64_t rows) {
    ZipFile zip(path);
    std::set<std::string, std::less<>> found;
    for (const Member& member : zip.members()) {
        ContentCheck check;
        inflateMember(zip, member, check);
        // Tested before the content, so that damaged data is reported as such and not as an early
        // end or missing rows.
        if (check.size() != member.size || check.crc() != member.crc)
            incomplete(member.name + " does not match its checksum");
        // A matching checksum shows only that the zip holds what was put into it. A part cut short
        // before it was compressed passes that test, so its ending is looked at as well.
        const bool xml = member.name.ends_with(".xml") || member.name.ends_with(".rels");
        if (xml && (check.size() == 0 || !check.endsWith(closingTagOf(member.name))))
            incomplete(member.name + " ends early");
        if (member.name == kSheetPart && check.rows() != rows)
            incomplete("the worksheet holds " + std::to_string(check.rows()) + " of " + std::to_string(rows) +
                       " rows");
        found.insert(member.name);
    }
    // A member absent from the directory is not visited by the loop above, so the required names
    // are looked up one by one.
    for (const auto part : kRequiredParts)
        if (found.find(part) == found.end())
            incomplete(std::string(part) + " is missing");
}

} // namespace zelnor::workbook
