#pragma once

#include <string_view>

namespace zelnor::base {

// Checks a file name before it is opened: the empty name and a name holding "*" or "?" (which no
// file may carry on the designer's platform, and which a dialog preset such as "*.txt" left in a box
// would otherwise create) are error 52. A folder is error 75.
void checkFileName(std::string_view path);

// The first half of checkFileName: the empty name and a name holding "*" or "?" are error 52.
void checkFileNameCharacters(std::string_view path);

} // namespace zelnor::base
