/*
 * Extracts the text cells of a workbook held in memory, .xls or .xlsx, as a map from a one-based
 * (row, column) pair to UTF-16 text. For .xls, the compound file yields the workbook stream, whose
 * records are scanned once to collect the shared string table's pieces and the cells pointing into
 * it; the table is parsed only after that scan. For .xlsx, the zip members are unpacked, the
 * shared strings are read into a list, and the first worksheet's cells look their text up there or
 * carry it inline. Both paths are strict: a structure they do not expect goes to one helper that
 * throws MalformedWorkbook, so a half-read map is not returned.
 */
#include "fuzz/workbook_reader.h"

#include <cstring>
#include <string>
#include <vector>
#include <zlib.h>

namespace zelnor::fuzz {

namespace {

// Being noreturn, it may stand as the last statement of a function that returns a value, as in
// CompoundFile::stream, and the code after a failed check may rely on the check.
[[noreturn]] void fail(const std::string& what) {
    throw MalformedWorkbook(what);
}

// Little-endian: the bytes 34 12 give 0x1234. The casts through unsigned char keep a byte of 0x80
// or more from being sign-extended into the upper bits.
std::uint32_t read16(std::string_view bytes, std::size_t at) {
    if (at + 2 > bytes.size())
        fail("read past the end");
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
}

// The low half comes first, so 78 56 34 12 gives 0x12345678; each half does its own bounds check.
std::uint32_t read32(std::string_view bytes, std::size_t at) {
    return read16(bytes, at) | read16(bytes, at + 2) << 16;
}

// ---- Compound file (MS-CFB) ----

constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
// A start sector with this value is taken by chain as "no chain", just like kEndOfChain.
constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;

// The constructor works in a fixed order, each step needing the one before: FAT sector numbers,
// FAT, directory, mini FAT, mini stream. The object keeps a view of the file, so the caller's
// bytes must outlive it; the streams it returns are copies.
class CompoundFile {
public:
    explicit CompoundFile(std::string_view file) : m_file(file) {
        if (file.size() < 512 || file.substr(0, 8) != std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
            fail("no compound file signature");
        // The size is stored as a power of two: 9 gives 512-byte sectors, 12 gives 4,096.
        const std::uint32_t sectorShift = read16(file, 0x1E);
        if (sectorShift != 9 && sectorShift != 12)
            fail("sector size");
        m_sectorSize = std::size_t{1} << sectorShift;
        // 6 means 64-byte mini sectors, the size miniChain has written into its arithmetic.
        if (read16(file, 0x20) != 6)
            fail("mini sector size");
        const std::uint32_t fatSectors = read32(file, 0x2C);
        m_miniCutoff = read32(file, 0x38);
        if (m_miniCutoff != 4096)
            fail("mini stream cutoff");

        // The FAT's own sectors: 109 in the header, the rest in the DIFAT chain.
        std::vector<std::uint32_t> fatChain;
        // Stopping at fatSectors keeps the header's unused slots from being taken for sector
        // numbers.
        for (std::size_t i = 0; i < 109 && fatChain.size() < fatSectors; ++i)
            fatChain.push_back(read32(file, 0x4C + 4 * i));
        std::uint32_t difat = read32(file, 0x44);
        std::uint32_t difatCount = read32(file, 0x48);
        // The last four bytes of a DIFAT sector number the next DIFAT sector, so a 512-byte sector
        // carries 127 FAT sector numbers, not 128.
        const std::size_t perDifat = m_sectorSize / 4 - 1;
        while (fatChain.size() < fatSectors) {
            // The declared count limits the walk, so a DIFAT chain that loops back on itself still
            // comes to an end.
            if (difatCount-- == 0 || difat >= kEndOfChain)
                fail("DIFAT chain ends early");
            const std::string_view sector = sectorAt(difat);
            for (std::size_t i = 0; i < perDifat && fatChain.size() < fatSectors; ++i)
                fatChain.push_back(read32(sector, 4 * i));
            difat = read32(sector, 4 * perDifat);
        }
        // The order of fatChain matters: m_fat[n] must be the successor of sector n. With 512-byte
        // sectors each FAT sector adds 128 entries, so the second one describes sectors 128 to
        // 255.
        for (const std::uint32_t sector : fatChain) {
            const std::string_view bytes = sectorAt(sector);
            for (std::size_t i = 0; i < m_sectorSize; i += 4)
                m_fat.push_back(read32(bytes, i));
        }

        // The header fields read here give no byte length for the directory; SIZE_MAX tells chain
        // to skip the length checks and return whole sectors.
        const std::string directory = chain(read32(file, 0x30), m_fat, SIZE_MAX, false);
        if (directory.size() < 128)
            fail("no root entry");
        for (std::size_t at = 0; at + 128 <= directory.size(); at += 128) {
            const std::string_view entry(directory.data() + at, 128);
            // The length is in bytes and counts the terminating null, which the loop below leaves
            // out: "Workbook" is stored as 18, and i runs from 0 to 14 for eight characters. A
            // length of 0 gives an empty name.
            const std::uint32_t nameBytes = read16(entry, 0x40);
            if (nameBytes > 64 || nameBytes % 2 != 0)
                fail("directory entry name length");
            std::u16string name;
            for (std::uint32_t i = 0; i + 2 < nameBytes; i += 2)
                name += static_cast<char16_t>(read16(entry, i));
            Entry item{name, static_cast<unsigned char>(entry[0x42]), read32(entry, 0x74),
                       read32(entry, 0x78)};
            // The root has to come first because m_entries[0] is used below to find the mini
            // stream.
            if (at == 0 && item.type != 5)
                fail("first directory entry is no root");
            m_entries.push_back(std::move(item));
        }
        // A file without small streams has neither a mini FAT nor a mini stream, so both chains
        // may be absent. If a small stream is asked for all the same, miniChain fails its bounds
        // check.
        const std::string miniFat = chain(read32(file, 0x3C), m_fat, SIZE_MAX, true);
        for (std::size_t i = 0; i + 4 <= miniFat.size(); i += 4)
            m_miniFat.push_back(read32(miniFat, i));
        m_miniStream = chain(m_entries[0].start, m_fat, m_entries[0].size, true);
    }

    // The stream of that name (a stream entry, type 2).
    std::string stream(std::u16string_view name) const {
        // The entries are searched as a flat list in directory order, without following the
        // directory's tree, so the first stream of that name is taken whichever storage holds it.
        for (const auto& entry : m_entries) {
            if (entry.type != 2 || entry.name != name)
                continue;
            // The size alone decides where a stream lives: 4,095 bytes are in the mini stream,
            // 4,096 in ordinary sectors. The same start number means a different place in each.
            if (entry.size < m_miniCutoff)
                return miniChain(entry.start, entry.size);
            return chain(entry.start, m_fat, entry.size, false);
        }
        fail("no such stream");
    }

private:
    // `start` indexes the mini FAT for a stream below the cutoff and the FAT otherwise. In the
    // root entry, start and size describe the mini stream itself.
    struct Entry {
        std::u16string name;
        unsigned char type;
        std::uint32_t start;
        std::uint32_t size;
    };

    std::string_view sectorAt(std::uint32_t sector) const {
        // The header takes up the first sector's space, so sector 0 begins at m_sectorSize.
        // Widening before adding 1 keeps the sum from wrapping in 32 bits.
        const std::size_t offset = (static_cast<std::size_t>(sector) + 1) * m_sectorSize;
        // Numbers from 0xFFFFFFFA up are reserved markers, not places in the file. A sector must
        // lie in the file whole; a shortened last one is refused.
        if (sector >= kEndOfChain - 4 || offset + m_sectorSize > m_file.size())
            fail("sector outside the file");
        return m_file.substr(offset, m_sectorSize);
    }

    // The sectors of a chain, joined and cut to `size`; a chain may be absent only when `optional`.
    std::string chain(std::uint32_t start, const std::vector<std::uint32_t>& fat, std::size_t size,
                      bool optional) const {
        std::string bytes;
        if (start == kEndOfChain || start == kFreeSector) {
            if (!optional && size != 0)
                fail("missing chain");
            return bytes;
        }
        // A chain that visits more sectors than the FAT has entries must have come back to one of
        // them, so counting the steps is enough to stop a loop.
        std::size_t steps = 0;
        for (std::uint32_t sector = start; sector != kEndOfChain;) {
            if (sector >= fat.size() || ++steps > fat.size())
                fail("broken or looping sector chain");
            bytes.append(sectorAt(sector));
            sector = fat[sector];
        }
        // The chain must have exactly the sectors the size needs. For 1,000 bytes in 512-byte
        // sectors, two leave 24 bytes over and pass; three leave 536 and fail.
        if (size != SIZE_MAX) {
            if (bytes.size() < size)
                fail("chain shorter than its stream");
            if (bytes.size() - size >= m_sectorSize)
                fail("chain longer than its stream");
            bytes.resize(size);
        }
        return bytes;
    }

    // Joins 64-byte pieces of the mini stream until `size` is reached, then cuts the surplus: 100
    // bytes take two pieces, 128 bytes, cut to 100. The size ends the loop, not an end mark, so a
    // size of 0 reads nothing and the last piece's successor is not looked at.
    std::string miniChain(std::uint32_t start, std::size_t size) const {
        std::string bytes;
        std::size_t steps = 0;
        for (std::uint32_t sector = start; bytes.size() < size;) {
            if (sector >= m_miniFat.size() || ++steps > m_miniFat.size() ||
                (std::size_t{sector} + 1) * 64 > m_miniStream.size())
                fail("broken mini stream chain");
            bytes.append(m_miniStream, std::size_t{sector} * 64, 64);
            sector = m_miniFat[sector];
        }
        bytes.resize(size);
        return bytes;
    }

    // A view, not a copy; sectorAt hands out parts of it.
    std::string_view m_file;
    std::size_t m_sectorSize = 512;
    std::uint32_t m_miniCutoff = 4096;
    std::vector<std::uint32_t> m_fat;
    std::vector<std::uint32_t> m_miniFat;
    std::vector<Entry> m_entries;
    std::string m_miniStream;
};

// ---- BIFF8 shared strings ----

// The SST's data as the records split it: a string's characters may go on in the next CONTINUE
// record, which then begins with one option byte saying whether they are stored compressed.
class RecordSegments {
public:
    // Copies the record's data. All records must be added before reading starts: whole returns
    // views into these strings, which a growing vector could move.
    void add(std::string_view data) { m_segments.emplace_back(data); }

    // Needs at least one segment, since it indexes without a check; readXlsTexts makes sure an SST
    // record was seen before parsing.
    bool atSegmentEnd() const { return m_offset == m_segments[m_index].size(); }
    // A further record not yet entered counts as data left, even when it is empty.
    bool atEnd() const { return m_index + 1 >= m_segments.size() && atSegmentEnd(); }

    // Moves into the next record, where a string's characters go on.
    void nextSegment() {
        if (m_index + 1 >= m_segments.size())
            fail("SST ends inside a string");
        ++m_index;
        m_offset = 0;
    }

    // `count` bytes of string data that no record boundary may split (the string's header).
    std::string_view whole(std::size_t count) {
        // A string may begin exactly at the start of a CONTINUE record. No option byte is read
        // then, because that byte comes only where characters are continued.
        if (atSegmentEnd() && m_index + 1 < m_segments.size())
            nextSegment();
        const std::string& segment = m_segments[m_index];
        if (segment.size() - m_offset < count)
            fail("a string header is split across records");
        const std::string_view bytes(segment.data() + m_offset, count);
        m_offset += count;
        return bytes;
    }

    // `count` bytes that may run on into the next records (formatting runs, extended data).
    void skip(std::size_t count) {
        // Crossing a boundary here reads no option byte either, unlike in characters. An empty
        // record gives a step of 0 and the next turn moves on.
        while (count > 0) {
            if (atSegmentEnd())
                nextSegment();
            const std::size_t step = std::min(count, m_segments[m_index].size() - m_offset);
            m_offset += step;
            count -= step;
        }
    }

    // `count` characters, one byte each or two, switching where a record boundary says.
    std::u16string characters(std::size_t count, bool wide) {
        std::u16string text;
        while (text.size() < count) {
            // Checked only while characters are still due, so a string that ends exactly with its
            // record does not consume an option byte from the next one. A string can change width
            // midway: three characters of one byte, then, after an option byte of 1, the rest with
            // two bytes each.
            if (atSegmentEnd()) {
                nextSegment();
                const std::string_view option = whole(1);
                if ((static_cast<unsigned char>(option[0]) & ~1u) != 0)
                    fail("continued characters' option byte");
                wide = (option[0] & 1) != 0;
            }
            const std::string& segment = m_segments[m_index];
            if (wide) {
                if (segment.size() - m_offset < 2)
                    fail("a character is split across records");
                text += static_cast<char16_t>(read16(segment, m_offset));
                m_offset += 2;
            } else {
                // The single byte is the low half of the UTF-16 unit with a high half of zero, so
                // 0xE9 becomes U+00E9. Without the unsigned cast it could come out as 0xFFE9.
                text += static_cast<char16_t>(static_cast<unsigned char>(segment[m_offset]));
                m_offset += 1;
            }
        }
        return text;
    }

private:
    std::vector<std::string> m_segments;
    std::size_t m_index = 0;
    std::size_t m_offset = 0;
};

std::vector<std::u16string> parseSst(RecordSegments& data) {
    const std::string_view counts = data.whole(8);
    // The table begins with two counts; the second, the number of distinct strings, says how many
    // to read, and the first is not used.
    const std::uint32_t unique = read32(counts, 4);
    std::vector<std::u16string> strings;
    for (std::uint32_t i = 0; i < unique; ++i) {
        const std::string_view header = data.whole(3);
        const std::uint32_t length = read16(header, 0);
        const unsigned options = static_cast<unsigned char>(header[2]);
        // The permitted bits are 0x01 for two-byte characters, 0x04 for extended data and 0x08 for
        // formatting runs.
        if ((options & ~0x0Du) != 0)
            fail("string option bits");
        // The order of these reads is the order of the data: run count, extended size, characters,
        // then the runs and the extended data themselves. Each optional field is present only if
        // its bit is set; reading one too many would shift everything after it.
        const std::uint32_t runs = (options & 0x08) ? read16(data.whole(2), 0) : 0;
        const std::uint32_t extended = (options & 0x04) ? read32(data.whole(4), 0) : 0;
        strings.push_back(data.characters(length, (options & 0x01) != 0));
        // A run takes four bytes, so 2 runs and 20 bytes of extended data skip 28 bytes.
        data.skip(4 * std::size_t{runs} + extended);
    }
    if (!data.atEnd())
        fail("bytes after the last shared string");
    return strings;
}

// ---- Zip container and XML ----

std::string inflated(std::string_view compressed, std::size_t size) {
    std::string out(size, '\0');
    z_stream stream{};
    // The negative window size selects raw deflate data, which is how zip stores it, without a
    // zlib header.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        fail("inflateInit2");
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&stream, Z_FINISH);
    const std::size_t produced = out.size() - stream.avail_out;
    // Released before the check below, because fail throws and the inflate state would otherwise
    // leak.
    inflateEnd(&stream);
    // The buffer has exactly the declared size, so data that inflates to more does not reach
    // Z_STREAM_END, and data that inflates to less shows in `produced`.
    if (status != Z_STREAM_END || produced != size)
        fail("a zip member does not inflate to its size");
    return out;
}

// The members of a zip file, by name, through its central directory.
std::map<std::string, std::string> zipMembers(std::string_view file) {
    if (file.size() < 22)
        fail("too short for a zip file");
    // The end record has 22 fixed bytes and then a comment of up to 65,535, so the search starts
    // at the last possible place and steps back no further than the longest comment allows.
    std::size_t end = file.size() - 22;
    while (read32(file, end) != 0x06054b50) {
        if (end == 0 || file.size() - end > 22 + 65535)
            fail("no end of central directory");
        --end;
    }
    const std::uint32_t entries = read16(file, end + 10);
    std::size_t at = read32(file, end + 16);
    std::map<std::string, std::string> members;
    for (std::uint32_t i = 0; i < entries; ++i) {
        if (read32(file, at) != 0x02014b50)
            fail("central directory entry");
        const std::uint32_t method = read16(file, at + 10);
        const std::uint32_t compressedSize = read32(file, at + 20);
        const std::uint32_t size = read32(file, at + 24);
        const std::uint32_t nameLength = read16(file, at + 28);
        const std::uint32_t extraLength = read16(file, at + 30);
        const std::uint32_t commentLength = read16(file, at + 32);
        const std::uint32_t local = read32(file, at + 42);
        if (at + 46 + nameLength > file.size())
            fail("central directory name");
        const std::string name(file.substr(at + 46, nameLength));
        if (read32(file, local) != 0x04034b50)
            fail("local file header");
        // The name and extra lengths are taken from the local header, not from the central entry,
        // since the two extra fields may differ in length and the data begins after the local one.
        const std::size_t data = local + 30 + read16(file, local + 26) + read16(file, local + 28);
        if (data + compressedSize > file.size())
            fail("member data outside the file");
        const std::string_view bytes = file.substr(data, compressedSize);
        // Method 0 is stored as is, method 8 is deflate. If a name occurs twice, the later entry
        // replaces the earlier.
        if (method == 0)
            members[name] = std::string(bytes);
        else if (method == 8)
            members[name] = inflated(bytes, size);
        else
            fail("compression method");
        at += 46 + nameLength + extraLength + commentLength;
    }
    return members;
}

// Above U+FFFF a surrogate pair is written: U+1F600 less 0x10000 is 0xF600, giving D83D and DE00.
// The caller has already ruled out values beyond U+10FFFF.
void appendUtf16(std::u16string& out, std::uint32_t c) {
    if (c >= 0x10000) {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
        out += static_cast<char16_t>(c);
    }
}

// XML character data: UTF-8 with entity and character references, line ends normalised to LF as
// every XML processor does; characters XML does not allow are an error.
std::u16string xmlText(std::string_view text) {
    std::u16string out;
    std::size_t i = 0;
    auto allowed = [](std::uint32_t c) {
        return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
               (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
    };
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        std::uint32_t c = 0;
        if (byte == '&') {
            const std::size_t semicolon = text.find(';', i);
            if (semicolon == std::string_view::npos)
                fail("unterminated reference");
            // The name excludes '&' and ';'. Numeric forms are hexadecimal after "#x" and decimal
            // after "#": "#x41" and "#65" both give 'A'.
            const std::string_view name = text.substr(i + 1, semicolon - i - 1);
            if (name == "amp")
                c = '&';
            else if (name == "lt")
                c = '<';
            else if (name == "gt")
                c = '>';
            else if (name == "quot")
                c = '"';
            else if (name == "apos")
                c = '\'';
            else if (name.size() > 1 && name[0] == '#')
                c = static_cast<std::uint32_t>(name[1] == 'x'
                                                   ? std::stoul(std::string(name.substr(2)), nullptr, 16)
                                                   : std::stoul(std::string(name.substr(1)), nullptr, 10));
            else
                fail("unknown entity");
            if (!allowed(c))
                fail("a reference to a character XML does not allow");
            // Leaves before the line-end step below, so a CR written as a reference stays a CR
            // while a literal one becomes an LF.
            appendUtf16(out, c);
            i = semicolon + 1;
            continue;
        }
        if (byte == '<')
            fail("markup inside text");
        std::size_t length = 1;
        if (byte < 0x80) {
            c = byte;
        } else if ((byte & 0xE0) == 0xC0) {
            c = byte & 0x1F, length = 2;
        } else if ((byte & 0xF0) == 0xE0) {
            c = byte & 0x0F, length = 3;
        } else if ((byte & 0xF8) == 0xF0) {
            c = byte & 0x07, length = 4;
        } else {
            fail("UTF-8 lead byte");
        }
        if (i + length > text.size())
            fail("UTF-8 sequence cut off");
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                fail("UTF-8 continuation byte");
            // Each continuation byte adds six bits: C3 A9 gives 3, then 3 << 6 | 0x29, which is
            // 0xE9.
            c = c << 6 | (next & 0x3F);
        }
        // Indexed by sequence length, the smallest code point that needs that many bytes. C0 AF
        // decodes to 0x2F, below 0x80, and is refused as overlong.
        static constexpr std::uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < kShortest[length] || (c >= 0xD800 && c <= 0xDFFF))
            fail("UTF-8 overlong or surrogate");
        if (!allowed(c))
            fail("a character XML does not allow");
        // For CR LF, i moves on to the LF here and past it below, so the pair yields one LF; a
        // lone CR yields one too.
        if (c == 0xD) {
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            c = 0xA;
        }
        appendUtf16(out, c);
        i += length;
    }
    return out;
}

bool isHex(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

// Office Open XML's escape of characters XML cannot carry: "_xHHHH_" stands for U+HHHH, read left to
// right once ("_x005F_" is the underscore, which keeps a literal sequence from being taken).
std::u16string unescapedXstring(const std::u16string& text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The digits are checked before conversion, so std::stoul below always gets four valid hex
        // digits and a value that fits one UTF-16 unit.
        if (text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && isHex(text[i + 2]) &&
            isHex(text[i + 3]) && isHex(text[i + 4]) && isHex(text[i + 5]) && text[i + 6] == u'_') {
            out += static_cast<char16_t>(std::stoul(
                std::string(text.begin() + static_cast<long>(i) + 2, text.begin() + static_cast<long>(i) + 6),
                nullptr, 16));
            // Together with the loop's own step this passes the whole escape, closing underscore
            // included, which therefore cannot open another. "_x005F_x0041_" gives "_" and then
            // the plain text "x0041_".
            i += 6;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The text of every element named `name` inside `xml`, between its start tag and its end tag.
std::vector<std::string_view> elements(std::string_view xml, std::string_view name) {
    // The results are views into `xml`, which must outlive them.
    std::vector<std::string_view> found;
    const std::string open = "<" + std::string(name);
    const std::string close = "</" + std::string(name) + ">";
    for (std::size_t at = xml.find(open); at != std::string_view::npos; at = xml.find(open, at + 1)) {
        const std::size_t after = at + open.size();
        // The character after the name must end it, so a search for "t" does not stop at a longer
        // name that begins with t.
        if (after >= xml.size() || (xml[after] != '>' && xml[after] != ' ' && xml[after] != '/'))
            continue;
        const std::size_t tagEnd = xml.find('>', after);
        if (tagEnd == std::string_view::npos)
            fail("unterminated tag");
        // An empty element still adds an entry. An empty <si/> thus keeps its place, and the
        // indexes of the strings after it stay right.
        if (xml[tagEnd - 1] == '/') {
            found.emplace_back();
            continue;
        }
        // Takes the nearest end tag, so an element must not contain another of the same name.
        const std::size_t end = xml.find(close, tagEnd);
        if (end == std::string_view::npos)
            fail("no end tag");
        found.push_back(xml.substr(tagEnd + 1, end - tagEnd - 1));
        at = end;
    }
    return found;
}

// A shared string item: the text of its <t> elements, the phonetic runs (<rPh>) left out.
std::u16string sharedStringItem(std::string_view item) {
    std::u16string text;
    // A copy, because the phonetic runs are cut out of it; the views that elements returns point
    // into it and are used before it goes.
    std::string withoutPhonetic(item);
    for (std::size_t at; (at = withoutPhonetic.find("<rPh")) != std::string::npos;) {
        const std::size_t end = withoutPhonetic.find("</rPh>", at);
        if (end == std::string::npos)
            fail("unterminated rPh");
        withoutPhonetic.erase(at, end + 6 - at);
    }
    for (const auto t : elements(withoutPhonetic, "t"))
        text += xmlText(t);
    // Unescaping comes last, after references are resolved and the pieces joined, so an escape
    // whose characters are spread over two <t> elements is recognised as well.
    return unescapedXstring(text);
}

// The letters are a base-26 number with digits from 1 to 26: in "AB12", A gives 1 and B gives 1 *
// 26 + 2 = 28, so the result is {12, 28}, row first. Lower-case letters, a missing part or
// anything after the digits fail.
std::pair<int, int> cellReference(std::string_view reference) {
    int column = 0;
    std::size_t i = 0;
    while (i < reference.size() && reference[i] >= 'A' && reference[i] <= 'Z')
        column = column * 26 + (reference[i++] - 'A' + 1);
    int row = 0;
    while (i < reference.size() && reference[i] >= '0' && reference[i] <= '9')
        row = row * 10 + (reference[i++] - '0');
    if (column == 0 || row == 0 || i != reference.size())
        fail("cell reference");
    return {row, column};
}

// The space in front of the key keeps "t" from matching the end of a longer attribute name. A
// missing attribute and an empty one both come back empty.
std::string_view attribute(std::string_view tag, std::string_view name) {
    const std::string key = " " + std::string(name) + "=\"";
    const std::size_t at = tag.find(key);
    if (at == std::string_view::npos)
        return {};
    const std::size_t start = at + key.size();
    const std::size_t end = tag.find('"', start);
    if (end == std::string_view::npos)
        fail("unterminated attribute");
    return tag.substr(start, end - start);
}

} // namespace

CellTexts readXlsTexts(std::string_view file) {
    const CompoundFile container(file);
    const std::string stream = container.stream(u"Workbook");
    RecordSegments sst;
    bool inSst = false;
    bool sawSst = false;
    std::vector<std::pair<std::pair<int, int>, std::uint32_t>> labels;
    // Each record has a four-byte header, type and length, followed by its data.
    for (std::size_t at = 0; at + 4 <= stream.size();) {
        const std::uint32_t type = read16(stream, at);
        const std::uint32_t length = read16(stream, at + 2);
        if (length > 8224)
            fail("record longer than 8,224 bytes");
        if (at + 4 + length > stream.size())
            fail("record runs past the stream");
        const std::string_view data(stream.data() + at + 4, length);
        if (type == 0x00FC) {
            if (sawSst)
                fail("two SST records");
            sst.add(data);
            inSst = sawSst = true;
        } else if (type == 0x003C && inSst) {
            // CONTINUE records can follow other records too; inSst limits this to those that
            // directly follow the SST or its own continuations.
            sst.add(data);
        } else {
            inSst = false;
            if (type == 0x00FD) {
                if (length != 10)
                    fail("LABELSST length");
                // Row and column are stored from 0 and become one-based here, to agree with
                // cellReference. The string index is at byte 6; the two bytes before it are not
                // read.
                labels.push_back(
                    {{static_cast<int>(read16(data, 0)) + 1, static_cast<int>(read16(data, 2)) + 1},
                     read32(data, 6)});
            } else if (type == 0x0204 || type == 0x00D6) {
                // Text stored in these records would otherwise be missing from the result without
                // notice.
                fail("a text cell outside the shared-string table");
            }
        }
        at += 4 + length;
    }
    CellTexts cells;
    // Without text cells a table is not required, and one that is present is not parsed.
    if (labels.empty())
        return cells;
    if (!sawSst)
        fail("LABELSST without SST");
    const auto strings = parseSst(sst);
    for (const auto& [cell, index] : labels) {
        if (index >= strings.size())
            fail("LABELSST index past the table");
        // The scan does not tell sheets apart, so text at the same row and column of two sheets
        // counts as a duplicate as well.
        if (!cells.emplace(cell, strings[index]).second)
            fail("two records for one cell");
    }
    return cells;
}

CellTexts readXlsxTexts(std::string_view file) {
    const auto members = zipMembers(file);
    std::vector<std::u16string> strings;
    // The member may be absent when no cell uses shared strings; the list is then empty and any
    // index into it fails below.
    if (const auto shared = members.find("xl/sharedStrings.xml"); shared != members.end()) {
        for (const auto item : elements(shared->second, "si"))
            strings.push_back(sharedStringItem(item));
    }
    const auto sheet = members.find("xl/worksheets/sheet1.xml");
    if (sheet == members.end())
        fail("no first worksheet");
    const std::string_view xml = sheet->second;
    CellTexts cells;
    // The space after "c" keeps <col> and <cols> from matching.
    for (std::size_t at = xml.find("<c "); at != std::string_view::npos; at = xml.find("<c ", at + 1)) {
        const std::size_t tagEnd = xml.find('>', at);
        if (tagEnd == std::string_view::npos)
            fail("unterminated cell tag");
        const std::string_view tag = xml.substr(at, tagEnd - at + 1);
        const std::string_view type = attribute(tag, "t");
        // A cell without a type, or of type "n", holds no text, and a self-closing one has no
        // content to read.
        if (type.empty() || type == "n" || tag.ends_with("/>"))
            continue;
        const auto cell = cellReference(attribute(tag, "r"));
        const std::size_t end = xml.find("</c>", tagEnd);
        if (end == std::string_view::npos)
            fail("no cell end tag");
        const std::string_view content = xml.substr(tagEnd + 1, end - tagEnd - 1);
        std::u16string text;
        if (type == "s") {
            const auto values = elements(content, "v");
            if (values.size() != 1)
                fail("a shared-string cell without one value");
            const std::size_t index = std::stoul(std::string(values[0]));
            if (index >= strings.size())
                fail("shared-string index past the table");
            text = strings[index];
        } else if (type == "inlineStr") {
            // The <t> elements are found at whatever depth they lie, so the enclosing <is> needs
            // no handling of its own.
            text = sharedStringItem(content);
        } else {
            // Other types, such as "str" for a formula's text or "b" for a boolean, are refused,
            // not skipped.
            fail("a text cell of type " + std::string(type));
        }
        if (!cells.emplace(cell, std::move(text)).second)
            fail("two cells at one place");
        at = end;
    }
    return cells;
}

} // namespace zelnor::fuzz
