#pragma once
// The texts the text listing's line scanner looks for in every form-file line, found in one pass
// over the line's bytes.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zelnor::listing {

// The texts, each found anywhere in the line and in any letter case (ASCII upper-casing).
enum LineMarker : unsigned {
    kBlockStart = 1u << 0,  // "BEGIN "
    kIndex = 1u << 1,       // " INDEX"
    kCaption = 1u << 2,     // " CAPTION"
    kToolTip = 1u << 3,     // " TOOLTIPTEXT"
    kColumnCount = 1u << 4, // " MAXCOLS" or " NUMBERCOLUMNS"
    kBlockEnd = 1u << 5,    // " END "
};

// Which markers the line holds: the same as upper-casing the line and searching it once for each
// text (markersByPlainRule), in a fraction of the time. Sixteen bytes at a time where the machine
// compares that many at once, else eight.
unsigned markersOf(std::string_view line);

// The same, eight bytes at a time as one 64-bit word, on any machine.
unsigned markersOfByWords(std::string_view line);

// The rule itself: the line upper-cased, then searched for each text. For tests and fuzzing.
unsigned markersByPlainRule(std::string_view line);

// How many bytes the sifter compares at once: as many as the processor can (32 with AVX2), or 16
// on any machine that compares 16 (and eight elsewhere), for tests to compare both.
enum class SiftWidth { Widest, Sixteen };

// One line that LineSifter found, by its place among the bytes it sifts.
struct SiftedLine {
    std::size_t begin = 0;
    std::size_t lineFeed = 0; // the LF that ends it (a CR before it is no part of the line)
    unsigned markers = 0;
};

// Splits bytes into the lines that end in an LF among them and finds the markers of each, both in
// one pass over the bytes, 64 at a time: each line's markers as markersOf finds them in the line
// alone. The bytes after the last LF are no line here; they are left to whoever reads on.
class LineSifter {
public:
    // `bytes` must stay as they are while the sifter is used.
    explicit LineSifter(std::string_view bytes, SiftWidth width = SiftWidth::Widest) noexcept;

    // Whether SiftWidth::Widest compares more bytes at once than SiftWidth::Sixteen here.
    static bool widerThanSixteen() noexcept;

    // The next line, the first from the start of the bytes; false when no LF is left. Defined here,
    // as it runs for every line: a marker never holds an LF, so one that begins inside a line and is
    // found in the bytes lies whole in that line, and each place is compared in the bytes as a
    // whole, before the line's end is known.
    bool next(SiftedLine& line) noexcept {
        for (;;) {
            while (m_events != 0) {
                const auto bit = static_cast<unsigned>(std::countr_zero(m_events));
                m_events &= m_events - 1;
                const std::size_t at = m_blockAt + bit;
                if ((m_lineFeeds >> bit) & 1u) {
                    line = SiftedLine{m_lineBegin, at, m_found};
                    m_lineBegin = at + 1;
                    m_found = 0;
                    return true;
                }
                m_found |= markerAt(at);
            }
            if (!siftNextBlock())
                return false;
        }
    }

private:
    void siftBlock() noexcept;
    // Sifts the block after the one sifted last; false when there is none.
    bool siftNextBlock() noexcept;
    // The marker, if any, that begins at `at` in the bytes, a place the sift found.
    unsigned markerAt(std::size_t at) const noexcept;

    std::string_view m_bytes;
    void (*m_sift)(const char* bytes, std::uint64_t& lineFeeds, std::uint64_t& starts) noexcept;
    // The block sifted last, and what is left of its line ends and of its places where a marker
    // can begin, one bit a byte.
    std::size_t m_blockAt = 0;
    std::uint64_t m_lineFeeds = 0;
    std::uint64_t m_events = 0;
    std::size_t m_lineBegin = 0;
    unsigned m_found = 0;
};

} // namespace zelnor::listing
