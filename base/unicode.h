#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zelnor::base {

// The length of the valid UTF-8 sequence at the start of `text` (1 for an ASCII byte), with its
// code point in `codePoint`; 0 when there is none: a stray or cut sequence, an overlong form, a
// surrogate, a value past U+10FFFF, or an empty text.
std::size_t utf8SequenceAt(std::string_view text, char32_t& codePoint) noexcept;

// Appends the UTF-8 form of the code point `c` (no surrogate, at most U+10FFFF) to `out`.
void appendUtf8(std::string& out, char32_t c);

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string toUtf8(std::u16string_view text);

// Whether `text` holds a surrogate that is no half of a pair (a high one not followed by a low one,
// or a low one not preceded by a high one).
bool holdsLoneSurrogate(std::u16string_view text) noexcept;

// Replaces every lone surrogate of `text` by U+FFFD, as toUtf8 does; pairs stay.
void replaceLoneSurrogates(std::u16string& text) noexcept;

// UTF-8 to UTF-16; a byte sequence that is no UTF-8 becomes U+FFFD.
std::u16string fromUtf8(std::string_view text);

} // namespace zelnor::base
