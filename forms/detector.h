#pragma once
// What a form's own bytes say of its code page: uchardet's reading, and the character sets its
// fonts name, each as the Windows code page of the script it names.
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

// The pages the fonts' `Charset = N` lines in `bytes` name, most frequent first (the first seen
// first among equals); character sets that name no script (0, 1, 2, 255) are left out.
std::vector<std::string> charsetPages(std::string_view bytes);

} // namespace zelnor::forms
