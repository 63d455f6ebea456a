#pragma once

#include <string_view>

namespace zelnor::base {

// "Zelnor X.Y.Z", followed by " (git COMMIT)" when built from a git checkout (the commit marked
// "-dirty" when tracked files differed from it); what both programs print for --version.
std::string_view versionText() noexcept;

} // namespace zelnor::base
