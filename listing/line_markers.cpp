#include "listing/line_markers.h"

#include "base/ascii.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ZELNOR_WIDE_SIFT 1
#endif

namespace zelnor::listing {

namespace {

// A marker's text as words that eight bytes of a line are compared with at once: the text with its
// letters small, and the bit that tells the two cases of a letter apart, in the bytes of letters
// only (so that a space matches only a space). Setting that bit in a byte maps exactly the two cases
// of a letter onto its small letter. The head is the first eight bytes (fewer, `headBytes` masking
// the rest), the tail the eight that end the text (the head again for a short one).
struct FoldedText {
    std::string_view upper;
    unsigned marker = 0;
    std::uint64_t head = 0;
    std::uint64_t headCase = 0;
    std::uint64_t headBytes = 0;
    std::size_t tailAt = 0;
    std::uint64_t tail = 0;
    std::uint64_t tailCase = 0;
    std::uint64_t tailBytes = 0;
};

constexpr std::uint64_t placedByte(unsigned char byte, std::size_t index) {
    const std::size_t shift = std::endian::native == std::endian::little ? 8 * index : 56 - 8 * index;
    return std::uint64_t{byte} << shift;
}

constexpr void placeWord(std::string_view upper, std::size_t from, std::uint64_t& text,
                         std::uint64_t& letterCase, std::uint64_t& bytes) {
    for (std::size_t k = 0; k < 8 && from + k < upper.size(); ++k) {
        const char c = upper[from + k];
        const bool letter = c >= 'A' && c <= 'Z';
        text |= placedByte(static_cast<unsigned char>(letter ? c | 0x20 : c), k);
        letterCase |= letter ? placedByte(0x20, k) : 0;
        bytes |= placedByte(0xff, k);
    }
}

constexpr FoldedText foldedText(std::string_view upper, unsigned marker) {
    FoldedText folded{upper, marker};
    placeWord(upper, 0, folded.head, folded.headCase, folded.headBytes);
    folded.tailAt = upper.size() > 8 ? upper.size() - 8 : 0;
    placeWord(upper, folded.tailAt, folded.tail, folded.tailCase, folded.tailBytes);
    return folded;
}

// The texts by the letter after the space that begins them, and "BEGIN ", which begins without
// one; the first entry stands for none.
constexpr FoldedText kTexts[] = {
    {},
    foldedText("BEGIN ", kBlockStart),
    foldedText(" INDEX", kIndex),
    foldedText(" CAPTION", kCaption),
    foldedText(" TOOLTIPTEXT", kToolTip),
    foldedText(" MAXCOLS", kColumnCount),
    foldedText(" NUMBERCOLUMNS", kColumnCount),
    foldedText(" END ", kBlockEnd),
};
constexpr std::uint8_t kBeginEntry = 1;

constexpr std::array<std::uint8_t, 256> kEntryAfterSpace = [] {
    std::array<std::uint8_t, 256> entries{};
    for (std::uint8_t entry = 2; entry < std::size(kTexts); ++entry) {
        const char letter = kTexts[entry].upper[1];
        entries[static_cast<unsigned char>(letter)] = entry;
        entries[static_cast<unsigned char>(letter | 0x20)] = entry;
    }
    return entries;
}();

std::uint64_t loadWord(const char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// Whether the text begins at `at` in the line, the line's letters compared upper-cased. Where
// sixteen bytes are left, both words are compared, without a branch on which text it is or on
// what the first word shows: neither is foretold any better than whether the text is there.
bool holdsUpperCasedAt(std::string_view line, std::size_t at, const FoldedText& text) {
    const std::size_t left = line.size() - at;
    if (left >= 16) {
        const char* bytes = line.data() + at;
        const std::uint64_t headDiffers = ((loadWord(bytes) | text.headCase) ^ text.head) & text.headBytes;
        const std::uint64_t tailDiffers =
            ((loadWord(bytes + text.tailAt) | text.tailCase) ^ text.tail) & text.tailBytes;
        return (headDiffers | tailDiffers) == 0;
    }
    if (left < text.upper.size())
        return false;
    for (std::size_t k = 0; k < text.upper.size(); ++k) {
        if (base::upperCasedAscii(line[at + k]) != text.upper[k])
            return false;
    }
    return true;
}

// The marker, if any, that begins at `at`, where the line holds a space or a "B" in either case.
unsigned markerAt(std::string_view line, std::size_t at) {
    const bool afterSpace = line[at] == ' ';
    if (afterSpace && at + 1 == line.size())
        return 0u;
    const FoldedText& text =
        kTexts[afterSpace ? kEntryAfterSpace[static_cast<unsigned char>(line[at + 1])] : kBeginEntry];
    return holdsUpperCasedAt(line, at, text) ? text.marker : 0u;
}

// Bytes compared eight at a time, as one 64-bit word.
constexpr std::uint64_t kEveryByte = 0x0101010101010101ull;
constexpr std::uint64_t kLowSevenBits = 0x7f7f7f7f7f7f7f7full;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

std::uint64_t loadEightBytes(const char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// The high bit of every byte of `word` that equals `c`, exactly (no carry crosses a byte).
std::uint64_t bytesEqual(std::uint64_t word, unsigned char c) {
    const std::uint64_t difference = word ^ (kEveryByte * c);
    return ~(((difference & kLowSevenBits) + kLowSevenBits) | difference) & kHighBits;
}

// The position within an eight-byte word of the byte whose high bit is the lowest set in `mask`.
std::size_t firstByteOf(std::uint64_t mask) {
    if constexpr (std::endian::native == std::endian::little)
        return static_cast<std::size_t>(std::countr_zero(mask) / 8);
    else
        return static_cast<std::size_t>(std::countl_zero(mask) / 8);
}

std::uint64_t withoutFirstByte(std::uint64_t mask) {
    if constexpr (std::endian::native == std::endian::little)
        return mask & (mask - 1);
    else
        return mask & ~(kHighBits >> (8 * firstByteOf(mask)));
}

// Every marker is at least five bytes long, so none begins in a line's last four bytes.
constexpr std::size_t kShortestMarker = 5;

#if defined(__SSE2__)

// The places among the sixteen bytes at `bytes` where a marker can begin, one bit a byte: a space
// followed by the first two letters of a marker that begins with one (IN, CA, TO, MA, NU, EN, in
// either case), or "BEG". Reads eighteen bytes. Setting bit 5 maps exactly the two cases of a
// letter, and nothing else, onto its small letter.
unsigned startsInSixteenByPairs(const char* bytes) {
    const auto at = [&](std::size_t offset) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + offset));
    };
    const __m128i lowerCase = _mm_set1_epi8(0x20);
    const __m128i current = at(0);
    const __m128i next = _mm_or_si128(at(1), lowerCase);
    const __m128i afterNext = _mm_or_si128(at(2), lowerCase);
    const auto equal = [](__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    const auto pair = [&](char first, __m128i second) { return _mm_and_si128(equal(next, first), second); };
    const __m128i secondN = equal(afterNext, 'n');
    const __m128i secondA = equal(afterNext, 'a');
    const __m128i afterSpace =
        _mm_or_si128(_mm_or_si128(_mm_or_si128(pair('i', secondN), pair('c', secondA)),
                                  _mm_or_si128(pair('t', equal(afterNext, 'o')), pair('m', secondA))),
                     _mm_or_si128(pair('n', equal(afterNext, 'u')), pair('e', secondN)));
    const __m128i spaceStart = _mm_and_si128(equal(current, ' '), afterSpace);
    const __m128i beginStart =
        _mm_and_si128(equal(_mm_or_si128(current, lowerCase), 'b'), pair('e', equal(afterNext, 'g')));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(spaceStart, beginStart)));
}

unsigned markersInPlaces(std::string_view line, std::size_t first, unsigned places) {
    unsigned found = 0;
    while (places != 0) {
        found |= markerAt(line, first + static_cast<std::size_t>(std::countr_zero(places)));
        places &= places - 1;
    }
    return found;
}

unsigned markersBySixteen(std::string_view line) {
    const std::size_t length = line.size();
    if (length < kShortestMarker)
        return 0;
    constexpr std::size_t kBlock = 16;
    // A block of places reads the two bytes after them too.
    constexpr std::size_t kReach = kBlock + 2;
    if (length < kReach) {
        // A short line is sifted in a copy padded with NULs, which begin and continue nothing.
        char padded[kReach] = {};
        std::memcpy(padded, line.data(), length);
        return markersInPlaces(line, 0, startsInSixteenByPairs(padded) & ((1u << (length - 1)) - 1));
    }
    unsigned found = 0;
    std::size_t i = 0;
    for (; i + kReach <= length; i += kBlock)
        found |= markersInPlaces(line, i, startsInSixteenByPairs(line.data() + i));
    // The last bytes are sifted in one more block that ends at the line's end, the places it shares
    // with the blocks before left out; the two places it leaves are too near the end for a marker.
    if (i + 1 < length) {
        const std::size_t last = length - kReach;
        found |= markersInPlaces(line, last,
                                 startsInSixteenByPairs(line.data() + last) & ~((1u << (i - last)) - 1));
    }
    return found;
}

#endif

// The sifter's blocks: 64 bytes, one bit a byte in a 64-bit mask.
constexpr std::size_t kSiftBlock = 64;

// The line ends among the 64 bytes at `bytes`, and the places where a marker can begin (as
// startsInSixteenByPairs sifts them); reads 66 bytes.
void siftSixtyFour(const char* bytes, std::uint64_t& lineFeeds, std::uint64_t& starts) noexcept {
#if defined(__SSE2__)
    lineFeeds = 0;
    starts = 0;
    const __m128i lineFeed = _mm_set1_epi8('\n');
    for (std::size_t part = 0; part < kSiftBlock; part += 16) {
        const __m128i current = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + part));
        const auto feeds = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(current, lineFeed)));
        lineFeeds |= std::uint64_t{feeds} << part;
        starts |= std::uint64_t{startsInSixteenByPairs(bytes + part)} << part;
    }
#else
    lineFeeds = 0;
    starts = 0;
    for (std::size_t i = 0; i < kSiftBlock; ++i) {
        const char next = static_cast<char>(bytes[i + 1] | 0x20);
        const bool start = (bytes[i] == ' ' && (next == 'i' || next == 'c' || next == 't' || next == 'm' ||
                                                next == 'n' || next == 'e')) ||
                           ((bytes[i] | 0x20) == 'b' && next == 'e');
        lineFeeds |= std::uint64_t{bytes[i] == '\n'} << i;
        starts |= std::uint64_t{start} << i;
    }
#endif
}

#if defined(ZELNOR_WIDE_SIFT)

// The sift of siftSixtyFour, 32 bytes at a time where the processor compares that many at once
// (AVX2): the sift is most of the scan's work, and this halves its instructions.
#define ZELNOR_WIDE __attribute__((target("avx2")))

ZELNOR_WIDE __m256i bytesAt(const char* bytes) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
}

ZELNOR_WIDE __m256i bytesEqual(__m256i bytes, char c) {
    return _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(c));
}

ZELNOR_WIDE __m256i pairEqual(__m256i next, char first, __m256i second) {
    return _mm256_and_si256(bytesEqual(next, first), second);
}

// startsInSixteenByPairs for 32 bytes; reads 34.
ZELNOR_WIDE unsigned startsInThirtyTwo(const char* bytes) {
    const __m256i lowerCase = _mm256_set1_epi8(0x20);
    const __m256i current = bytesAt(bytes);
    const __m256i next = _mm256_or_si256(bytesAt(bytes + 1), lowerCase);
    const __m256i afterNext = _mm256_or_si256(bytesAt(bytes + 2), lowerCase);
    const __m256i secondN = bytesEqual(afterNext, 'n');
    const __m256i secondA = bytesEqual(afterNext, 'a');
    const __m256i afterSpace = _mm256_or_si256(
        _mm256_or_si256(
            _mm256_or_si256(pairEqual(next, 'i', secondN), pairEqual(next, 'c', secondA)),
            _mm256_or_si256(pairEqual(next, 't', bytesEqual(afterNext, 'o')), pairEqual(next, 'm', secondA))),
        _mm256_or_si256(pairEqual(next, 'n', bytesEqual(afterNext, 'u')), pairEqual(next, 'e', secondN)));
    const __m256i spaceStart = _mm256_and_si256(bytesEqual(current, ' '), afterSpace);
    const __m256i beginStart = _mm256_and_si256(bytesEqual(_mm256_or_si256(current, lowerCase), 'b'),
                                                pairEqual(next, 'e', bytesEqual(afterNext, 'g')));
    return static_cast<unsigned>(_mm256_movemask_epi8(_mm256_or_si256(spaceStart, beginStart)));
}

ZELNOR_WIDE std::uint64_t lineFeedsIn(const char* bytes) {
    return static_cast<unsigned>(_mm256_movemask_epi8(bytesEqual(bytesAt(bytes), '\n')));
}

ZELNOR_WIDE void siftSixtyFourWide(const char* bytes, std::uint64_t& lineFeeds,
                                   std::uint64_t& starts) noexcept {
    lineFeeds = lineFeedsIn(bytes) | lineFeedsIn(bytes + 32) << 32;
    starts = std::uint64_t{startsInThirtyTwo(bytes)} | std::uint64_t{startsInThirtyTwo(bytes + 32)} << 32;
}

#undef ZELNOR_WIDE

#endif

using Sift = void (*)(const char*, std::uint64_t&, std::uint64_t&) noexcept;

Sift siftOf(SiftWidth width) noexcept {
#if defined(ZELNOR_WIDE_SIFT)
    static const bool wide = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    if (width == SiftWidth::Widest && wide)
        return siftSixtyFourWide;
#else
    (void)width;
#endif
    return siftSixtyFour;
}

} // namespace

bool LineSifter::widerThanSixteen() noexcept {
    return siftOf(SiftWidth::Widest) != siftOf(SiftWidth::Sixteen);
}

LineSifter::LineSifter(std::string_view bytes, SiftWidth width) noexcept
    : m_bytes(bytes), m_sift(siftOf(width)) {
    if (!m_bytes.empty())
        siftBlock();
}

void LineSifter::siftBlock() noexcept {
    std::uint64_t starts = 0;
    if (m_bytes.size() - m_blockAt > kSiftBlock + 1) {
        m_sift(m_bytes.data() + m_blockAt, m_lineFeeds, starts);
    } else {
        // The last block is sifted in a copy padded with NULs, which end no line and begin and
        // continue no marker.
        char padded[kSiftBlock + 2] = {};
        std::memcpy(padded, m_bytes.data() + m_blockAt, m_bytes.size() - m_blockAt);
        m_sift(padded, m_lineFeeds, starts);
    }
    m_events = m_lineFeeds | starts;
}

bool LineSifter::siftNextBlock() noexcept {
    if (m_bytes.size() - m_blockAt <= kSiftBlock)
        return false;
    m_blockAt += kSiftBlock;
    siftBlock();
    return true;
}

unsigned LineSifter::markerAt(std::size_t at) const noexcept {
    return listing::markerAt(m_bytes, at);
}

// Form-file lines are mostly indentation and padding: upper-casing each line and searching it once
// per marker (each search stopping at every space) made the scan several times slower than reading
// the bytes. So the places where a marker can begin are sifted out many bytes at a time, and only
// they are compared.
unsigned markersOfByWords(std::string_view line) {
    unsigned found = 0;
    const char* bytes = line.data();
    const std::size_t length = line.size();
    const std::uint64_t lowerCase = kEveryByte * 0x20;
    std::size_t i = 0;
    for (; i + 9 <= length; i += 8) {
        const std::uint64_t word = loadEightBytes(bytes + i);
        const std::uint64_t next = loadEightBytes(bytes + i + 1);
        std::uint64_t places =
            (bytesEqual(word, ' ') & ~bytesEqual(next, ' ')) | bytesEqual(word | lowerCase, 'b');
        while (places != 0) {
            found |= markerAt(line, i + firstByteOf(places));
            places = withoutFirstByte(places);
        }
    }
    for (; i < length; ++i) {
        if (bytes[i] == ' ' || bytes[i] == 'B' || bytes[i] == 'b')
            found |= markerAt(line, i);
    }
    return found;
}

unsigned markersOf(std::string_view line) {
#if defined(__SSE2__)
    return markersBySixteen(line);
#else
    return markersOfByWords(line);
#endif
}

unsigned markersByPlainRule(std::string_view line) {
    const std::string upper = base::upperCasedAscii(line);
    const auto holds = [&](std::string_view text) { return upper.find(text) != std::string::npos; };
    unsigned found = 0;
    found |= holds("BEGIN ") ? kBlockStart : 0u;
    found |= holds(" INDEX") ? kIndex : 0u;
    found |= holds(" CAPTION") ? kCaption : 0u;
    found |= holds(" TOOLTIPTEXT") ? kToolTip : 0u;
    found |= holds(" MAXCOLS") || holds(" NUMBERCOLUMNS") ? kColumnCount : 0u;
    found |= holds(" END ") ? kBlockEnd : 0u;
    return found;
}

} // namespace zelnor::listing
