/*
 * Reads a finished workbook back and throws at the first sign that it was cut short. Each zip
 * member is inflated through its own ContentCheck, which takes the content chunk by chunk and
 * keeps only a row count and a short tail, so a large worksheet is never held whole.
 * checkWrittenXlsx then holds the tail against the closing tag the member must have, and the
 * worksheet's count against the rows expected. Absent parts are looked for last, among the names
 * collected on the way.
 */
#include "workbook/xlsx/xlsx_check.h"

#include "workbook/xlsx/zip_reader.h"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>

namespace zelnor::workbook {

namespace {

constexpr std::array<std::string_view, 5> kRequiredParts{"[Content_Types].xml", "_rels/.rels",
                                                         "xl/workbook.xml", "xl/styles.xml", kSheetPart};

// What a member's content shows once inflated: how it ends and how many rows it opens.
class ContentCheck {
public:
    void add(const unsigned char* bytes, std::size_t count) {
        m_tail.append(reinterpret_cast<const char*>(bytes), count);
        for (std::size_t at = m_tail.find(kRowStart, m_scanFrom); at != std::string::npos;
             at = m_tail.find(kRowStart, at + 1))
            ++m_rows;
        // A row tag may begin in the last bytes and end in the next chunk: those are scanned again.
        std::size_t next =
            std::max(m_scanFrom, m_tail.size() - std::min(m_tail.size(), kRowStart.size() - 1));
        // The scan position moves with the text: at 100 bytes it is 96, 36 are dropped, and it
        // becomes 60 of the 64 kept.
        if (m_tail.size() > kTailKept) {
            const std::size_t dropped = m_tail.size() - kTailKept;
            m_tail.erase(0, dropped);
            next -= dropped;
        }
        m_scanFrom = next;
    }
    bool empty() const noexcept { return m_tail.empty(); }
    std::int64_t rows() const noexcept { return m_rows; }
    bool endsWith(std::string_view closing) const {
        std::string_view tail = m_tail;
        while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r' || tail.back() == ' '))
            tail.remove_suffix(1);
        return tail.ends_with(closing);
    }

private:
    // The closing space keeps other tags, such as "<rowBreaks", out of the count.
    static constexpr std::string_view kRowStart = "<row ";
    static constexpr std::size_t kTailKept = 64;

    std::string m_tail;
    std::size_t m_scanFrom = 0;
    std::int64_t m_rows = 0;
};

std::string_view closingTagOf(std::string_view name) {
    if (name == kSheetPart)
        return "</worksheet>";
    return ">";
}

} // namespace

void checkWrittenXlsx(const std::string& path, std::int64_t rows) {
    ZipReader zip(path);
    std::set<std::string, std::less<>> found;
    for (const ZipMember& member : zip.members()) {
        ContentCheck check;
        inflateMember(zip, member,
                      [&](const unsigned char* bytes, std::size_t count) { check.add(bytes, count); });
        const bool xml = member.name.ends_with(".xml") || member.name.ends_with(".rels");
        if (xml && (check.empty() || !check.endsWith(closingTagOf(member.name))))
            throwIncompleteWorkbook(member.name + " ends early");
        if (member.name == kSheetPart && check.rows() != rows)
            throwIncompleteWorkbook("the worksheet holds " + std::to_string(check.rows()) + " of " +
                                    std::to_string(rows) + " rows");
        found.insert(member.name);
    }
    for (const auto part : kRequiredParts)
        if (found.find(part) == found.end())
            throwIncompleteWorkbook(std::string(part) + " is missing");
}

} // namespace zelnor::workbook
