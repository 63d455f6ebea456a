/*
 * Turns a form's bytes into guesses at its code page, by two separate routes. The first runs
 * uchardet over the bytes and maps the charset it reports through kDetectedPages. The second
 * splits the bytes into lines, reads the number of any Charset line, maps it through
 * kScriptCharsets and tallies the pages by frequency. The routes share no data; the uchardet
 * handle is kept per thread, and the tally lives for one call.
 */
#include "forms/detector.h"

#include "base/ascii.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <uchardet/uchardet.h>
#include <utility>

namespace zelnor::forms {

namespace {

// How the detector names a page, and the Windows page of the same script; Latin pages are read as
// Windows-1252.
struct DetectedPage {
    std::string_view detected;
    std::string_view windowsPage;
};
// Marks the rows that result() answers with kWesternPage and `latin` set; it is not handed out as
// a page itself.
constexpr std::string_view kLatin = "";
// Names must be in upper case, since result() upper-cases uchardet's answer and then compares
// exactly. A charset without a row here yields an empty page.
constexpr DetectedPage kDetectedPages[] = {
    {"ASCII", kLatin},
    {"ISO-8859-1", kLatin},
    {"ISO-8859-2", kLatin},
    {"ISO-8859-3", kLatin},
    {"ISO-8859-4", kLatin},
    {"ISO-8859-9", kLatin},
    {"ISO-8859-10", kLatin},
    {"ISO-8859-13", kLatin},
    {"ISO-8859-14", kLatin},
    {"ISO-8859-15", kLatin},
    {"ISO-8859-16", kLatin},
    {"WINDOWS-1250", kLatin},
    {"WINDOWS-1252", kLatin},
    {"WINDOWS-1254", kLatin},
    {"WINDOWS-1257", kLatin},
    {"WINDOWS-1258", kLatin},
    {"IBM850", kLatin},
    {"IBM852", kLatin},
    {"MAC-CENTRALEUROPE", kLatin},
    {"VISCII", kLatin},
    {"ISO-8859-5", "CP1251"},
    {"WINDOWS-1251", "CP1251"},
    {"KOI8-R", "CP1251"},
    {"KOI8-U", "CP1251"},
    {"IBM855", "CP1251"},
    {"IBM866", "CP1251"},
    {"MAC-CYRILLIC", "CP1251"},
    {"X-MAC-CYRILLIC", "CP1251"},
    {"ISO-8859-6", "CP1256"},
    {"WINDOWS-1256", "CP1256"},
    {"ISO-8859-7", "CP1253"},
    {"WINDOWS-1253", "CP1253"},
    {"ISO-8859-8", "CP1255"},
    {"WINDOWS-1255", "CP1255"},
    {"ISO-8859-11", "CP874"},
    {"TIS-620", "CP874"},
    {"WINDOWS-874", "CP874"},
    {"SHIFT_JIS", "CP932"},
    {"EUC-JP", "CP932"},
    {"ISO-2022-JP", "CP932"},
    {"EUC-KR", "CP949"},
    {"UHC", "CP949"},
    {"ISO-2022-KR", "CP949"},
    {"JOHAB", "CP1361"},
    {"GB18030", "CP936"},
    {"GB2312", "CP936"},
    {"HZ-GB-2312", "CP936"},
    {"ISO-2022-CN", "CP936"},
    {"BIG5", "CP950"},
    {"EUC-TW", "CP950"},
    {"UTF-8", "UTF-8"},
};

// Owns one uchardet handle, hence no copying: two owners would delete it twice. The order of use
// is reset(), feed(), result().
class Detector {
public:
    Detector() : m_detector(uchardet_new()) {
        if (!m_detector)
            throw std::bad_alloc();
    }
    ~Detector() { uchardet_delete(m_detector); }
    Detector(const Detector&) = delete;
    Detector& operator=(const Detector&) = delete;

    void reset() { uchardet_reset(m_detector); }

    void feed(std::string_view bytes) {
        // An empty view may hold a null pointer, so it is not passed on; the handle then simply
        // has no data to judge.
        if (!bytes.empty() && uchardet_handle_data(m_detector, bytes.data(), bytes.size()) != 0)
            throw std::bad_alloc();
    }

    Detection result() {
        // uchardet settles on a charset when told the data has ended, so this must come before the
        // name is fetched. After it, reset() is needed before more bytes are fed.
        uchardet_data_end(m_detector);
        const std::string detected = base::upperCasedAscii(uchardet_get_charset(m_detector));
        for (const auto& page : kDetectedPages) {
            if (page.detected == detected) {
                // For example, "ISO-8859-2" gives {"CP1252", true}, while "KOI8-R" gives
                // {"CP1251", false}.
                if (page.windowsPage == kLatin)
                    return {std::string(kWesternPage), true};
                return {std::string(page.windowsPage), false};
            }
        }
        // The empty page lets a caller of detect() tell an unrecognised charset from a Latin one;
        // detectEncoding() drops that difference.
        return {};
    }

private:
    uchardet_t m_detector;
};

// The Windows code page of each font character set that names a script. 0 (ANSI), 1 (default),
// 2 (symbol) and 255 (OEM) name none.
struct ScriptCharset {
    int charset;
    std::string_view page;
};
constexpr ScriptCharset kScriptCharsets[] = {
    {128, "CP932"},  {129, "CP949"},  {130, "CP1361"}, {134, "CP936"},  {136, "CP950"},
    {161, "CP1253"}, {162, "CP1254"}, {163, "CP1258"}, {177, "CP1255"}, {178, "CP1256"},
    {186, "CP1257"}, {204, "CP1251"}, {222, "CP874"},  {238, "CP1250"},
};

// CharsetTally holds an entry for each.
static_assert(std::size(kScriptCharsets) <= 16);

// The view points into a constant table of literals, so CharsetTally can keep it without copying
// the text.
std::string_view pageOfCharset(int charset) {
    for (const auto& entry : kScriptCharsets)
        if (entry.charset == charset)
            return entry.page;
    return {};
}

// Carriage returns are stripped at the end alone, where cutting a CR LF file at its line feeds
// leaves them.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

} // namespace

Detection detect(std::string_view bytes) {
    // One detector a thread, reset before each reading: a detector made anew allocates its probers
    // for every form, and threads allocating at once wait for each other in the allocator.
    thread_local Detector detector;
    detector.reset();
    detector.feed(bytes);
    return detector.result();
}

std::string detectEncoding(std::string_view bytes) {
    const Detection detection = detect(bytes);
    return detection.page.empty() ? std::string(kWesternPage) : detection.page;
}

std::string_view charsetLinePage(std::string_view line) {
    line = trimmed(line);
    // Eight characters are the keyword plus at least one more for the equals sign. A longer name
    // such as "CharsetX = 1" passes here but fails the check for '=' below.
    if (line.size() < 8 || !base::equalIgnoringAsciiCase(line.substr(0, 7), "CHARSET"))
        return {};
    line = trimmed(line.substr(7));
    if (line.empty() || line.front() != '=')
        return {};
    line = trimmed(line.substr(1));
    // Three digits at most keep the sum within 999, so the int cannot overflow. "161" builds up as
    // 1, 16, 161 and names CP1253; "0161" is refused for its length.
    if (line.empty() || line.size() > 3 ||
        !std::all_of(line.begin(), line.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {};
    int charset = 0;
    for (const char digit : line)
        charset = charset * 10 + (digit - '0');
    return pageOfCharset(charset);
}

void CharsetTally::add(std::string_view page) {
    if (page.empty())
        return;
    for (std::size_t at = 0; at < m_size; ++at) {
        if (m_entries[at].page == page) {
            ++m_entries[at].count;
            return;
        }
    }
    // Every page comes from kScriptCharsets, fewer than there are entries.
    m_entries[m_size++] = {page, 1};
}

std::vector<std::string> CharsetTally::pages() const {
    std::array<Entry, 16> sorted = m_entries;
    // Sorts a copy, so m_entries keeps first-seen order for later calls to add(). The stable sort
    // preserves that order among ties: charsets 204, 161, 161, 204, 177 give CP1251, CP1253,
    // CP1255. Slots past m_size are unused and stay out of the range.
    std::stable_sort(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(m_size),
                     [](const Entry& a, const Entry& b) { return a.count > b.count; });
    std::vector<std::string> pages;
    pages.reserve(m_size);
    for (std::size_t at = 0; at < m_size; ++at)
        pages.emplace_back(sorted[at].page);
    return pages;
}

std::vector<std::string> charsetPages(std::string_view bytes) {
    CharsetTally tally;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos)
            end = bytes.size();
        tally.add(charsetLinePage(bytes.substr(start, end - start)));
        // When the last line has no line feed, `end` is the size, so this steps one past it and
        // ends the loop.
        start = end + 1;
    }
    return tally.pages();
}

} // namespace zelnor::forms
