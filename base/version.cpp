/*
 * Hands out the text of the ZELNOR_VERSION_TEXT macro as a view.
 */
#include "base/version.h"

#include "zelnor_version_text.h"

namespace zelnor::base {

std::string_view versionText() noexcept {
    return ZELNOR_VERSION_TEXT;
}

} // namespace zelnor::base
