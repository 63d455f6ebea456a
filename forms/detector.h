#pragma once
// What a form's own bytes say of its code page: uchardet's reading, and the character sets its
// fonts name, each as the Windows code page of the script it names.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zelnor::forms {

// The page that ASCII and the Latin pages are read as.
inline constexpr std::string_view kWesternPage = "CP1252";

// The detector's reading.
struct Detection {
    std::string page; // a Windows page; empty when the detector named none that Windows uses
    bool latin = false;
};

// uchardet's reading of `bytes`.
Detection detect(std::string_view bytes);

// What the detector reads in `bytes`, as the Windows code page of that script: "CP1256", "CP936",
// "UTF-8" ... An ASCII or Latin detection, and one it cannot name, give "CP1252".
std::string detectEncoding(std::string_view bytes);

// The page a font's `Charset = N` line (without its line end, blanks around it allowed) names;
// empty for any other line and for a character set that names no script (0, 1, 2, 255).
std::string_view charsetLinePage(std::string_view line);

// The pages Charset lines name, counted as they are met.
class CharsetTally {
public:
    // `page`: a result of charsetLinePage, empty ones passed over.
    void add(std::string_view page);
    // The pages counted, most frequent first (the first seen first among equals).
    std::vector<std::string> pages() const;

private:
    // At most one entry for each script's page, in the order first seen; no allocation while
    // a form's lines are counted.
    struct Entry {
        std::string_view page;
        std::size_t count = 0;
    };
    std::array<Entry, 16> m_entries{};
    std::size_t m_size = 0;
};

// The pages the fonts' `Charset = N` lines in `bytes` name, most frequent first (the first seen
// first among equals); character sets that name no script (0, 1, 2, 255) are left out.
std::vector<std::string> charsetPages(std::string_view bytes);

} // namespace zelnor::forms
