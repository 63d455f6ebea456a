/*
 * Replaces the content of one member of a zip container and leaves the content of the others as it
 * was. writeContainer builds a second container: the named part is inflated, passed through the
 * filter and deflated again, while the other members are copied in their compressed form. Each
 * directory entry is corrected as its member is written, and the directory and its end record
 * follow the last member. Only when that copy is complete does rewriteZipPart write its bytes over
 * the original path.
 */
#include "workbook/xlsx/zip_part_rewriter.h"

#include "base/file_handle.h"
#include "base/run_error.h"
#include "workbook/checked_output.h"
#include "workbook/xlsx/zip_reader.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace zelnor::workbook {

namespace {

using namespace zip_layout;

constexpr std::size_t kChunkSize = 64 * 1024;
// Without zip64 records, sizes and offsets are 32-bit.
constexpr std::uint64_t kLargest = 0xFFFFFFFF;
// The flag of a member whose checksum and sizes follow its data instead of standing in its header.
constexpr std::uint32_t kDataDescriptorFlag = 0x0008;

// Zip fields are little-endian whatever the machine: 0x1234 is stored as 34 12. Bits above the
// sixteenth are dropped.
void put16(unsigned char* at, std::uint32_t value) {
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
}

void put32(unsigned char* at, std::uint32_t value) {
    put16(at, value & 0xFFFF);
    put16(at + 2, value >> 16);
}

// Refuses a value that does not fit its field, since a truncated size or offset would still look
// like a valid one.
std::uint32_t checked32(std::uint64_t value) {
    if (value > kLargest)
        throw base::saveError("the workbook would be larger than 4 GiB");
    return static_cast<std::uint32_t>(value);
}

// Gives a header or directory entry `fields` the method, checksum and sizes of `member`; the checksum
// and sizes then stand before the data, so no data descriptor follows it.
void describe(unsigned char* record, const MemberFields& fields, const ZipMember& member) {
    // Only the descriptor bit is cleared: flags of 0x0808 become 0x0800. Left set, it would tell
    // readers to expect a descriptor after the data, and none is written.
    put16(record + fields.flags, littleEndian16(record + fields.flags) & ~kDataDescriptorFlag);
    put16(record + fields.method, member.method);
    put32(record + fields.crc, member.crc);
    put32(record + fields.compressedSize, checked32(member.compressedSize));
    put32(record + fields.size, checked32(member.size));
}

// Deflates content handed to it piece by piece into `output`, counting what the directory records.
class Deflater {
public:
    // Negative window bits make zlib produce a bare deflate stream, without the zlib header and
    // trailer that a zip member must not have.
    explicit Deflater(CheckedOutput& output) : m_output(output) {
        if (deflateInit2(&m_stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
            Z_OK)
            throw base::RunError(base::ErrorNumber::OutOfMemory);
    }
    ~Deflater() { deflateEnd(&m_stream); }
    // A copy would share zlib's internal state and end it a second time.
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // A filter may return an empty piece while it holds its input back, and there is nothing to
    // deflate then.
    void add(std::string_view bytes) {
        if (!bytes.empty())
            run(bytes, Z_NO_FLUSH);
    }
    // To be called once, after the last add: until then zlib may still hold output back, and
    // compressedSize() is not final.
    void finish() { run({}, Z_FINISH); }

    std::uint32_t crc() const noexcept { return static_cast<std::uint32_t>(m_crc); }
    std::uint64_t size() const noexcept { return m_size; }
    std::uint64_t compressedSize() const noexcept { return m_compressedSize; }

private:
    void run(std::string_view bytes, int flush) {
        const auto* input = reinterpret_cast<const unsigned char*>(bytes.data());
        // crc32 given no bytes at all would start the checksum over.
        if (!bytes.empty())
            m_crc = crc32(m_crc, input, static_cast<uInt>(bytes.size()));
        m_size += bytes.size();
        m_stream.next_in = const_cast<unsigned char*>(input);
        m_stream.avail_in = static_cast<uInt>(bytes.size());
        int status = Z_OK;
        // A full buffer may mean that more output is waiting, so deflate runs again until it
        // leaves room; by then it has taken all the input. Finishing also needs Z_STREAM_END. If
        // the output filled the buffer exactly, the extra call may return Z_BUF_ERROR with nothing
        // produced, which is harmless, so only Z_STREAM_ERROR counts as a failure.
        do {
            m_stream.next_out = m_buffer.data();
            m_stream.avail_out = static_cast<uInt>(m_buffer.size());
            status = deflate(&m_stream, flush);
            if (status == Z_STREAM_ERROR)
                throw base::saveError("the worksheet does not deflate");
            const std::size_t produced = m_buffer.size() - m_stream.avail_out;
            m_output.write(m_buffer.data(), produced);
            m_compressedSize += produced;
        } while (m_stream.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
    }

    CheckedOutput& m_output;
    z_stream m_stream{};
    std::vector<unsigned char> m_buffer = std::vector<unsigned char>(kChunkSize);
    uLong m_crc = crc32(0, nullptr, 0);
    std::uint64_t m_size = 0;
    std::uint64_t m_compressedSize = 0;
};

void writeContainer(ZipReader& zip, const std::string& to, std::string_view part, PartFilter& filter) {
    CheckedOutput output(to, CheckedOutput::Creation::CreateNew);
    // A copy of the list, because the entries are changed below to describe the new container.
    std::vector<ZipMember> members = zip.members();
    bool found = false;
    for (ZipMember& member : members) {
        std::vector<unsigned char> header = zip.localHeader(member);
        const std::uint64_t headerOffset = output.offset();
        if (member.name != part) {
            describe(header.data(), kLocalFields, member);
            output.write(header);
            // The bytes are passed on without inflating them, so the method, checksum and sizes
            // already known for the member still hold.
            readStoredMember(zip, member, [&](const unsigned char* bytes, std::size_t count) {
                output.write(bytes, count);
            });
        } else {
            found = true;
            // The checksum and sizes are known once the content is written: the header is written
            // again then.
            output.write(header);
            // This first header only takes up the room, so that the data starts at its final
            // offset.
            Deflater deflater(output);
            inflateMember(zip, member, [&](const unsigned char* bytes, std::size_t count) {
                deflater.add(filter.add({reinterpret_cast<const char*>(bytes), count}));
            });
            // The filter may still hold the end of the content, so it is emptied before the
            // deflate stream is closed. It may also throw here, as LongTexts does when a
            // placeholder was never met.
            deflater.add(filter.finish());
            deflater.finish();
            // These fields may change only now: inflateMember needed the old method, sizes and
            // checksum to read the member.
            member.method = Z_DEFLATED;
            member.crc = deflater.crc();
            member.compressedSize = deflater.compressedSize();
            member.size = deflater.size();
            describe(header.data(), kLocalFields, member);
            // Only the fixed part of the header is written again; the name and whatever else
            // follows it stay as first written.
            output.rewrite(headerOffset, header.data(), kLocalHeaderSize);
        }
        // The directory repeats what the local header says, so it gets the same values. The offset
        // is new for any member that follows one whose length changed.
        describe(member.directoryEntry.data(), kDirectoryFields, member);
        put32(member.directoryEntry.data() + kDirectoryHeaderOffset, checked32(headerOffset));
    }
    // Thrown before copyFile runs, so the workbook at the original path is still untouched.
    if (!found)
        throwIncompleteWorkbook(std::string(part) + " is missing");

    // Taken before the first entry is written, so that the size is a plain difference: entries
    // from offset 1000 to 1300 give 300.
    const std::uint64_t directoryOffset = output.offset();
    for (const ZipMember& member : members)
        output.write(member.directoryEntry);
    // The fields not set below stay zero: the disk numbers of a container in one piece and the
    // length of an absent comment.
    std::array<unsigned char, kEndOfDirectorySize> end{};
    put32(end.data(), kEndOfDirectorySignature);
    put16(end.data() + kEndEntryCountOnDisk, static_cast<std::uint32_t>(members.size()));
    put16(end.data() + kEndEntryCount, static_cast<std::uint32_t>(members.size()));
    put32(end.data() + kEndDirectorySize, checked32(output.offset() - directoryOffset));
    put32(end.data() + kEndDirectoryOffset, checked32(directoryOffset));
    output.write(end.data(), end.size());
    output.close();
}

void copyFile(const std::string& from, const std::string& to) {
    base::FileHandle input;
    if (const int error = input.open(from.c_str(), "rb"); error != 0)
        throw base::saveError(error);
    CheckedOutput output(to, CheckedOutput::Creation::CreateOrEmpty);
    std::vector<unsigned char> chunk(kChunkSize);
    for (;;) {
        const std::size_t count = std::fread(chunk.data(), 1, chunk.size(), input.get());
        output.write(chunk.data(), count);
        // A short read is either the end of the file or an error. A file of 70,000 bytes gives
        // 65,536 and then 4,464, which ends the loop; one of exactly 65,536 ends on a read of
        // zero.
        if (count < chunk.size())
            break;
    }
    // Tells a failed read from the end of the file; without it a partial copy would pass for a
    // whole one.
    if (std::ferror(input.get()))
        throw base::saveError(EIO);
    output.close();
}

} // namespace

void rewriteZipPart(const std::string& path, const std::string& copyPath, std::string_view part,
                    PartFilter& filter) {
    {
        // The block ends the reader's life before copyFile writes over the file it reads from.
        ZipReader zip(path);
        writeContainer(zip, copyPath, part, filter);
    }
    copyFile(copyPath, path);
    // Only room on the disk is at stake: the copy goes with the save's folder in any case.
    ::unlink(copyPath.c_str());
}

} // namespace zelnor::workbook
