#include "workbook/xls/biff_records.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace zelnor::workbook::biff {

void RecordStream::begin(RecordId id) {
    if (m_open)
        throw std::logic_error("BIFF record opened inside another");
    m_recordStart = m_bytes.size();
    m_open = true;
    u16(static_cast<std::uint16_t>(id));
    u16(0); // the length, written by end()
}

void RecordStream::end() {
    if (!m_open)
        throw std::logic_error("BIFF record closed twice");
    const std::size_t length = m_bytes.size() - m_recordStart - 4;
    if (length > kMaxRecordData)
        throw std::logic_error("BIFF record longer than 8224 bytes");
    m_bytes[m_recordStart + 2] = static_cast<char>(length & 0xFF);
    m_bytes[m_recordStart + 3] = static_cast<char>(length >> 8);
    m_open = false;
}

void RecordStream::record(RecordId id, std::string_view data) {
    begin(id);
    m_bytes.append(data);
    end();
}

void RecordStream::u16(std::uint16_t value) {
    m_bytes.push_back(static_cast<char>(value & 0xFF));
    m_bytes.push_back(static_cast<char>(value >> 8));
}

void RecordStream::u32(std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        m_bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void RecordStream::f64(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i)
        m_bytes.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

void RecordStream::shortString(std::u16string_view text) {
    const bool wide = !fitsEightBits(text);
    u8(static_cast<std::uint8_t>(text.size()));
    u8(wide ? 1 : 0);
    characters(text, wide);
}

void RecordStream::characters(std::u16string_view text, bool wide) {
    for (const char16_t c : text) {
        if (wide)
            u16(static_cast<std::uint16_t>(c));
        else
            u8(static_cast<std::uint8_t>(c));
    }
}

void RecordStream::patchU32(std::size_t position, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        m_bytes[position + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

bool fitsEightBits(std::u16string_view text) noexcept {
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x100; });
}

namespace {

std::uint64_t hashOf(std::u16string_view text) {
    // FNV-1a over the code units.
    std::uint64_t hash = 0xCBF29CE484222325u;
    for (const char16_t c : text) {
        hash ^= static_cast<std::uint64_t>(c);
        hash *= 0x100000001B3u;
    }
    return hash;
}

} // namespace

std::uint32_t SharedStrings::add(std::u16string_view text, std::uint32_t key) {
    ++m_references;
    if (2 * (m_keys.size() + 1) > m_slots.size())
        grow();
    const std::uint64_t hash = hashOf(text);
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t at = static_cast<std::size_t>(hash) & mask;; at = (at + 1) & mask) {
        Slot& slot = m_slots[at];
        if (slot.indexPlusOne == 0) {
            slot = {hash, static_cast<std::uint32_t>(m_keys.size() + 1)};
            m_keys.push_back(key);
            m_characterBytes += text.size() * (fitsEightBits(text) ? 1 : 2);
            return slot.indexPlusOne - 1;
        }
        if (slot.hash == hash && m_lookUp(m_keys[slot.indexPlusOne - 1]) == text)
            return slot.indexPlusOne - 1;
    }
}

void SharedStrings::grow() {
    std::vector<Slot> old = std::move(m_slots);
    m_slots.assign(std::max<std::size_t>(64, 2 * old.size()), Slot{});
    const std::size_t mask = m_slots.size() - 1;
    for (const Slot& slot : old) {
        if (slot.indexPlusOne == 0)
            continue;
        std::size_t at = static_cast<std::size_t>(slot.hash) & mask;
        while (m_slots[at].indexPlusOne != 0)
            at = (at + 1) & mask;
        m_slots[at] = slot;
    }
}

std::size_t SharedStrings::estimatedSize() const noexcept {
    const std::size_t bytes = 12 + 3 * m_keys.size() + m_characterBytes;
    // Each CONTINUE record adds its header and perhaps an option byte; EXTSST takes 8 per bucket.
    return bytes + 5 * (bytes / kMaxRecordData + 1) + 6 + 8 * 128;
}

namespace {

bool isHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

// Where EXTSST finds the first string of a bucket: its stream position and its offset from the start
// of the SST or CONTINUE record holding it.
struct BucketStart {
    std::uint32_t position;
    std::uint16_t offsetInRecord;
};

} // namespace

void SharedStrings::write(RecordStream& stream) const {
    // EXTSST points at every `perBucket`-th string, in at most 128 buckets of at least 8 strings.
    const std::size_t perBucket = std::max<std::size_t>(8, m_keys.size() / 128 + 1);
    std::vector<BucketStart> buckets;

    stream.begin(RecordId::Sst);
    stream.u32(m_references);
    stream.u32(static_cast<std::uint32_t>(m_keys.size()));
    for (std::size_t index = 0; index < m_keys.size(); ++index) {
        const std::u16string text = m_lookUp(m_keys[index]);
        const bool wide = !fitsEightBits(text);
        const std::size_t charSize = wide ? 2 : 1;
        // The length and option byte must share a record; give them one character's room as well so
        // that no string starts with an empty piece.
        if (stream.room() < 3 + (text.empty() ? 0 : charSize)) {
            stream.end();
            stream.begin(RecordId::Continue);
        }
        if (index % perBucket == 0)
            buckets.push_back({static_cast<std::uint32_t>(stream.position()),
                               static_cast<std::uint16_t>(stream.position() - stream.recordStart())});
        stream.u16(static_cast<std::uint16_t>(text.size()));
        stream.u8(wide ? 1 : 0);
        std::size_t done = 0;
        for (;;) {
            std::size_t count = std::min(stream.room() / charSize, text.size() - done);
            // Readers decode each piece on its own, so a surrogate pair stays in one piece.
            if (wide && count > 0 && done + count < text.size() && isHighSurrogate(text[done + count - 1]))
                --count;
            stream.characters(std::u16string_view(text).substr(done, count), wide);
            done += count;
            if (done == text.size())
                break;
            // A string carried on into a CONTINUE record repeats its option byte there, which says
            // whether the rest is compressed.
            stream.end();
            stream.begin(RecordId::Continue);
            stream.u8(wide ? 1 : 0);
        }
    }
    stream.end();

    stream.begin(RecordId::ExtSst);
    stream.u16(static_cast<std::uint16_t>(perBucket));
    for (const BucketStart& bucket : buckets) {
        stream.u32(bucket.position);
        stream.u16(bucket.offsetInRecord);
        stream.u16(0);
    }
    stream.end();
}

} // namespace zelnor::workbook::biff
