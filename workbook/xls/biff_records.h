#pragma once
// The record layer of Excel 97-2003 (BIFF8) streams: records of at most 8,224 data bytes, each a
// 16-bit identifier and a 16-bit length before its data, numbers little-endian, and the shared
// string table that spreads over CONTINUE records.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelnor::workbook::biff {

enum class RecordId : std::uint16_t {
    Dimensions = 0x0200,
    Eof = 0x000A,
    HorizontalPageBreaks = 0x001B,
    Header = 0x0014,
    Footer = 0x0015,
    DateMode = 0x0022,
    LeftMargin = 0x0026,
    RightMargin = 0x0027,
    TopMargin = 0x0028,
    BottomMargin = 0x0029,
    PrintHeaders = 0x002A,
    PrintGridLines = 0x002B,
    Font = 0x0031,
    ExternSheet = 0x0017,
    Name = 0x0018,
    Continue = 0x003C,
    Window1 = 0x003D,
    CodePage = 0x0042,
    DefColWidth = 0x0055,
    ColInfo = 0x007D,
    Guts = 0x0080,
    WsBool = 0x0081,
    GridSet = 0x0082,
    HCenter = 0x0083,
    VCenter = 0x0084,
    BoundSheet = 0x0085,
    Setup = 0x00A1,
    DbCell = 0x00D7,
    Xf = 0x00E0,
    Sst = 0x00FC,
    LabelSst = 0x00FD,
    ExtSst = 0x00FF,
    Number = 0x0203,
    Row = 0x0208,
    Bof = 0x0809,
    Index = 0x020B,
    DefaultRowHeight = 0x0225,
    Window2 = 0x023E,
    Style = 0x0293,
    SupBook = 0x01AE,
};

// The most data bytes one record may carry; longer data goes on in CONTINUE records.
inline constexpr std::size_t kMaxRecordData = 8224;

// A BIFF8 stream being built in memory. Records are opened, filled and closed; closing writes the
// record's length. Positions are offsets from the start of the stream, as the records that point
// into the stream (BOUNDSHEET, INDEX, DBCELL, EXTSST) count them.
class RecordStream {
public:
    void reserve(std::size_t bytes) { m_bytes.reserve(bytes); }
    void begin(RecordId id);
    // Closes the open record; more than kMaxRecordData bytes is a programming fault (std::logic_error).
    void end();
    // An empty record, or one whose data is given whole.
    void record(RecordId id, std::string_view data = {});

    void u8(std::uint8_t value) { m_bytes.push_back(static_cast<char>(value)); }
    void u16(std::uint16_t value);
    void u32(std::uint32_t value);
    // An IEEE 754 double, little-endian.
    void f64(double value);
    void zeros(std::size_t count) { m_bytes.append(count, '\0'); }
    // A ShortXLUnicodeString: 8-bit length, option byte, characters (compressed when all fit 8 bits).
    void shortString(std::u16string_view text);
    // The characters of `text`, one byte each when `wide` is false, UTF-16LE otherwise.
    void characters(std::u16string_view text, bool wide);

    // Overwrites 4 bytes already written at `position`.
    void patchU32(std::size_t position, std::uint32_t value);

    std::size_t position() const noexcept { return m_bytes.size(); }
    // Where the open record's header begins.
    std::size_t recordStart() const noexcept { return m_recordStart; }
    // How many data bytes the open record can still take.
    std::size_t room() const noexcept { return kMaxRecordData - (m_bytes.size() - m_recordStart - 4); }

    const std::string& bytes() const noexcept { return m_bytes; }

private:
    std::string m_bytes;
    std::size_t m_recordStart = 0;
    bool m_open = false;
};

// Whether every character of `text` fits 8 bits, so that it may be stored compressed.
bool fitsEightBits(std::u16string_view text) noexcept;

// The shared string table: every distinct cell text once, in the order first added, referred to by
// its index from LABELSST cells. The table keeps no copy of the texts (a large sheet would hold
// them twice): each distinct text is remembered by the key it was added with, from which
// `lookUp` gives it back when two texts must be compared and when the table is written.
class SharedStrings {
public:
    using LookUp = std::function<std::u16string(std::uint32_t key)>;
    explicit SharedStrings(LookUp lookUp) : m_lookUp(std::move(lookUp)) {}

    // The index of `text`, added under `key` when new; every call counts one reference.
    std::uint32_t add(std::u16string_view text, std::uint32_t key);
    std::size_t uniqueCount() const noexcept { return m_keys.size(); }
    // About how many bytes write() produces, to reserve the stream in one piece.
    std::size_t estimatedSize() const noexcept;

    // The SST record with its CONTINUE records, then the EXTSST record that indexes it.
    void write(RecordStream& stream) const;

private:
    struct Slot {
        std::uint64_t hash = 0;
        std::uint32_t indexPlusOne = 0; // 0: the slot is free
    };
    void grow();

    LookUp m_lookUp;
    std::vector<Slot> m_slots;         // open addressing, a power of two long, at most half full
    std::vector<std::uint32_t> m_keys; // by string index
    std::uint32_t m_references = 0;
    std::size_t m_characterBytes = 0;
};

} // namespace zelnor::workbook::biff
