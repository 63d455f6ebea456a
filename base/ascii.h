#pragma once
// ASCII case, the one case the form files' keywords, property names and file names are compared in:
// only a-z and A-Z have a case, and every other byte or 16-bit unit (a byte of a multi-byte
// character, a letter with an accent) stays as it is, whatever the code page of the text around it.
#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace zelnor::base {

template <class Char>
requires std::same_as<Char, char> || std::same_as<Char, char16_t>
constexpr Char upperCasedAscii(Char c) noexcept {
    return c >= Char('a') && c <= Char('z') ? static_cast<Char>(c - Char('a') + Char('A')) : c;
}

// Writes `s` upper-cased into `out`, reusing its storage: for scanners that test every line.
template <class Char> void upperCaseAsciiInto(std::basic_string_view<Char> s, std::basic_string<Char>& out) {
    out.assign(s);
    for (auto& c : out)
        c = upperCasedAscii(c);
}

inline std::string upperCasedAscii(std::string_view s) {
    std::string out;
    upperCaseAsciiInto(s, out);
    return out;
}

inline std::u16string upperCasedAscii(std::u16string_view s) {
    std::u16string out;
    upperCaseAsciiInto(s, out);
    return out;
}

// Whether `a` and `b` are the same text with their letters' case ignored.
inline bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return upperCasedAscii(x) == upperCasedAscii(y);
           });
}

// Whether `s` begins with `upperPrefix` (upper-case ASCII), the letters of `s` compared upper-cased.
inline bool startsWithIgnoringAsciiCase(std::string_view s, std::string_view upperPrefix) noexcept {
    return s.size() >= upperPrefix.size() &&
           equalIgnoringAsciiCase(s.substr(0, upperPrefix.size()), upperPrefix);
}

// Whether `s` ends in `upperSuffix` (upper-case ASCII), the letters of `s` compared upper-cased.
inline bool endsWithIgnoringAsciiCase(std::string_view s, std::string_view upperSuffix) noexcept {
    return s.size() >= upperSuffix.size() &&
           equalIgnoringAsciiCase(s.substr(s.size() - upperSuffix.size()), upperSuffix);
}

// Whether every byte of `bytes` is ASCII (below 0x80).
// Where the first byte of `bytes` from `from` on that is no ASCII is, or bytes.size(). Eight bytes
// are looked at at once: the decoded listing runs it over every form's description.
inline std::size_t firstNonAscii(std::string_view bytes, std::size_t from = 0) noexcept {
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    std::size_t at = std::min(from, bytes.size());
    for (; bytes.size() - at >= 32; at += 32) {
        std::uint64_t words[4];
        std::memcpy(words, bytes.data() + at, sizeof words);
        if (((words[0] | words[1] | words[2] | words[3]) & kHighBits) != 0)
            break;
    }
    for (; at < bytes.size(); ++at)
        if (static_cast<unsigned char>(bytes[at]) >= 0x80)
            return at;
    return bytes.size();
}

inline bool isAscii(std::string_view bytes) noexcept {
    return firstNonAscii(bytes) == bytes.size();
}

} // namespace zelnor::base
