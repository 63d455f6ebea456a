/*
 * Lists the members of a zip file from its end record and central directory, then streams their
 * bytes to a caller's sink in chunks, so that no member has to fit in memory whole. members()
 * comes first, since its entries carry the offsets, sizes and checksums that the other calls work
 * from. inflateMember() builds on readStoredMember(): deflated chunks pass through the Inflater,
 * and the content then goes through a sink that counts and checksums it on its way to the caller.
 */
#include "workbook/xlsx/zip_reader.h"

#include "base/run_error.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>
#include <sys/resource.h>
#include <zlib.h>

namespace zelnor::workbook {

namespace {

using namespace zip_layout;

constexpr std::uint32_t kDirectoryEntrySignature = 0x02014b50;
constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::size_t kChunkSize = 64 * 1024;

} // namespace

void throwIncompleteWorkbook(std::string_view what) {
    // libxlsxwriter drops the error of a write into its temporary files, so the cause is a guess:
    // under a file-size limit that limit is the likelier one.
    struct rlimit fileSize {};
    // rlim_cur is the soft limit, the one that writes run into. If getrlimit() fails, the message
    // falls back to the full disk.
    const bool limited = ::getrlimit(RLIMIT_FSIZE, &fileSize) == 0 && fileSize.rlim_cur != RLIM_INFINITY;
    std::string reason = limited ? "the workbook written is incomplete, as when the file-size limit (" +
                                       std::to_string(fileSize.rlim_cur) + " bytes) is reached: "
                                 : "the workbook written is incomplete, as when the disk is full: ";
    reason += what;
    throw base::saveError(reason);
}

// Put together byte by byte, so neither the host's byte order nor the alignment of `at` matters.
// Two bytes must be readable there.
std::uint32_t littleEndian16(const unsigned char* at) {
    return static_cast<std::uint32_t>(at[0] | (at[1] << 8));
}

// The low half comes first: the bytes 50 4b 01 02 give 0x4b50 and 0x0201, hence 0x02014b50.
std::uint32_t littleEndian32(const unsigned char* at) {
    return littleEndian16(at) | (littleEndian16(at + 2) << 16);
}

// The size is taken once, here, and later bounds are measured against it, so the file must be
// fully written out before it is opened.
ZipReader::ZipReader(const std::string& path) {
    if (const int error = m_file.open(path.c_str(), "rb"); error != 0)
        throw base::saveError(error);
    if (std::fseek(m_file.get(), 0, SEEK_END) != 0)
        throw base::saveError(errno);
    const long size = std::ftell(m_file.get());
    if (size < 0)
        throw base::saveError(errno);
    m_size = static_cast<std::uint64_t>(size);
}

bool ZipReader::read(std::uint64_t offset, unsigned char* bytes, std::size_t count) {
    // Subtracting from the size, not adding to the offset, keeps a huge offset from wrapping
    // round. With size 100, offset 90 and count 20, 20 > 10 gives false.
    if (offset > m_size || count > m_size - offset)
        return false;
    if (std::fseek(m_file.get(), static_cast<long>(offset), SEEK_SET) != 0)
        throw base::saveError(errno);
    if (std::fread(bytes, 1, count, m_file.get()) != count) {
        // A short count without a stream error means that the file has shrunk since it was
        // measured.
        if (std::ferror(m_file.get()))
            throw base::saveError(EIO);
        return false;
    }
    return true;
}

std::vector<ZipMember> ZipReader::members() {
    // libxlsxwriter writes no archive comment, so the directory's end record closes the file.
    std::array<unsigned char, kEndOfDirectorySize> end{};
    // The size is tested first because the subtraction is unsigned and would wrap on a file
    // shorter than the end record.
    if (m_size < end.size() || !read(m_size - end.size(), end.data(), end.size()) ||
        littleEndian32(end.data()) != kEndOfDirectorySignature)
        throwIncompleteWorkbook("no zip directory at its end");
    const std::uint32_t count = littleEndian16(end.data() + kEndEntryCount);
    std::uint64_t at = littleEndian32(end.data() + kEndDirectoryOffset);
    std::vector<ZipMember> members;
    for (std::uint32_t index = 0; index < count; ++index) {
        ZipMember member;
        auto& entry = member.directoryEntry;
        entry.resize(kDirectoryEntrySize);
        if (!read(at, entry.data(), entry.size()) || littleEndian32(entry.data()) != kDirectoryEntrySignature)
            throwIncompleteWorkbook("the zip directory is cut short");
        const unsigned char* lengths = entry.data() + kDirectoryNameLength;
        const std::uint32_t nameLength = littleEndian16(lengths);
        // For the name xl/worksheets/sheet1.xml with no extra field or comment this is 46 + 24 + 0
        // + 0 = 70.
        const std::size_t length =
            kDirectoryEntrySize + nameLength + littleEndian16(lengths + 2) + littleEndian16(lengths + 4);
        // Growing the vector may move its bytes and leave `lengths` dangling, so the lengths are
        // taken out before this.
        entry.resize(length);
        if (!read(at + kDirectoryEntrySize, entry.data() + kDirectoryEntrySize, length - kDirectoryEntrySize))
            throwIncompleteWorkbook("the zip directory is cut short");
        member.method = littleEndian16(entry.data() + kDirectoryFields.method);
        member.crc = littleEndian32(entry.data() + kDirectoryFields.crc);
        member.compressedSize = littleEndian32(entry.data() + kDirectoryFields.compressedSize);
        member.size = littleEndian32(entry.data() + kDirectoryFields.size);
        member.offset = littleEndian32(entry.data() + kDirectoryHeaderOffset);
        member.name.assign(reinterpret_cast<const char*>(entry.data() + kDirectoryEntrySize), nameLength);
        at += length;
        members.push_back(std::move(member));
    }
    return members;
}

namespace {

// The length of the local header of `member`, its name and extra field included.
std::size_t localHeaderLength(ZipReader& zip, const ZipMember& member) {
    std::array<unsigned char, kLocalHeaderSize> header{};
    if (!zip.read(member.offset, header.data(), header.size()) ||
        littleEndian32(header.data()) != kLocalHeaderSignature)
        throwIncompleteWorkbook(member.name + " has no header");
    // The lengths come from the local header itself, as its extra field may differ in length from
    // the one in the directory.
    return header.size() + littleEndian16(header.data() + kLocalNameLength) +
           littleEndian16(header.data() + kLocalNameLength + 2);
}

} // namespace

std::vector<unsigned char> ZipReader::localHeader(const ZipMember& member) {
    std::vector<unsigned char> header(localHeaderLength(*this, member));
    if (!read(member.offset, header.data(), header.size()))
        throwIncompleteWorkbook(member.name + " is cut short");
    return header;
}

std::uint64_t ZipReader::dataOffset(const ZipMember& member) {
    return member.offset + localHeaderLength(*this, member);
}

// The sink must use or copy its bytes before it returns, because the next round overwrites the
// chunk. 150000 stored bytes arrive as 65536, 65536 and 18928; an empty member has its header
// checked but gives the sink nothing.
void readStoredMember(ZipReader& zip, const ZipMember& member, const ZipContentSink& sink) {
    std::uint64_t at = zip.dataOffset(member);
    std::uint64_t left = member.compressedSize;
    std::vector<unsigned char> chunk(kChunkSize);
    while (left > 0) {
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
        if (!zip.read(at, chunk.data(), count))
            throwIncompleteWorkbook(member.name + " is cut short");
        sink(chunk.data(), count);
        at += count;
        left -= count;
    }
}

namespace {

// Inflates raw deflate data handed to it piece by piece.
class Inflater {
public:
    explicit Inflater(const std::string& name) : m_name(name) {
        // Negative window bits tell zlib to expect raw deflate data, without a zlib header and
        // checksum, which is how a zip stores it.
        if (inflateInit2(&m_stream, -MAX_WBITS) != Z_OK)
            throw base::RunError(base::ErrorNumber::OutOfMemory);
    }
    ~Inflater() { inflateEnd(&m_stream); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Input past the end of the deflate stream is left unread, as a reader of the container leaves it.
    void add(const unsigned char* bytes, std::size_t count, const ZipContentSink& sink) {
        if (m_ended)
            return;
        m_stream.next_in = const_cast<unsigned char*>(bytes);
        m_stream.avail_in = static_cast<uInt>(count);
        // Output that fills the buffer may have more behind it; otherwise the input is used up.
        do {
            m_stream.next_out = m_output.data();
            m_stream.avail_out = static_cast<uInt>(m_output.size());
            const int status = inflate(&m_stream, Z_NO_FLUSH);
            if (status == Z_MEM_ERROR)
                throw base::RunError(base::ErrorNumber::OutOfMemory);
            // Z_BUF_ERROR is no failure here: when the previous round filled the buffer exactly
            // and nothing is left, inflate() makes no progress, the sink gets zero bytes and the
            // loop ends.
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
                throwIncompleteWorkbook(m_name + " does not inflate");
            sink(m_output.data(), m_output.size() - m_stream.avail_out);
            m_ended = status == Z_STREAM_END;
        } while (!m_ended && m_stream.avail_out == 0);
    }
    bool ended() const noexcept { return m_ended; }

private:
    // A reference, so the member's name must outlive the inflater.
    const std::string& m_name;
    z_stream m_stream{};
    std::vector<unsigned char> m_output = std::vector<unsigned char>(kChunkSize);
    bool m_ended = false;
};

} // namespace

// The sink sees the content before it is verified: size and checksum can be compared only after
// the last piece, so a caller must not rely on what it received until this returns.
void inflateMember(ZipReader& zip, const ZipMember& member, const ZipContentSink& sink) {
    uLong crc = crc32(0, nullptr, 0);
    std::uint64_t size = 0;
    const ZipContentSink counted = [&](const unsigned char* bytes, std::size_t count) {
        crc = crc32(crc, bytes, static_cast<uInt>(count));
        size += count;
        sink(bytes, count);
    };
    if (member.method == 0) {
        readStoredMember(zip, member, counted);
    } else if (member.method == Z_DEFLATED) {
        Inflater inflater(member.name);
        readStoredMember(zip, member, [&](const unsigned char* bytes, std::size_t count) {
            inflater.add(bytes, count, counted);
        });
        // Data that runs out before the end of the deflate stream raises no error in add(), so it
        // is caught here.
        if (!inflater.ended())
            throwIncompleteWorkbook(member.name + " is cut short");
    } else {
        throwIncompleteWorkbook(member.name + " is stored in an unknown way");
    }
    if (size != member.size || static_cast<std::uint32_t>(crc) != member.crc)
        throwIncompleteWorkbook(member.name + " does not match its checksum");
}

} // namespace zelnor::workbook
