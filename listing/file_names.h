#pragma once
#include <string>
#include <string_view>

namespace zelnor::listing {

// The platform's folder separator.
#ifdef _WIN32
inline constexpr char kFolderSeparator = '\\';
#else
inline constexpr char kFolderSeparator = '/';
#endif

// `s` with the folder separator at its end: appended unless `s` already ends with it, so the empty
// text gives the separator alone (the root folder).
std::string CheckBS(std::string_view s);

// The part of `s` before its first NUL character, or all of `s` when it holds none: the name in a
// fixed-width, NUL-terminated name field.
std::string GetName(std::string_view s);

} // namespace zelnor::listing
