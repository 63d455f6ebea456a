#pragma once

#include <string>
#include <string_view>

namespace zelnor::base {

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string toUtf8(std::u16string_view text);

// UTF-8 to UTF-16; a byte sequence that is no UTF-8 becomes U+FFFD.
std::u16string fromUtf8(std::string_view text);

} // namespace zelnor::base
