/*
 * Refuses a path by throwing a RunError that carries it, testing its characters before the disk is
 * asked.
 */
#include "base/file_name.h"

#include "base/run_error.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace zelnor::base {

void checkFileNameCharacters(std::string_view path) {
    if (path.empty() || path.find_first_of("*?") != std::string_view::npos)
        throw RunError(ErrorNumber::BadFileName).locate(path);
}

void checkFileName(std::string_view path) {
    checkFileNameCharacters(path);
    // With an error code the lookup does not throw; a path that does not exist counts as no folder
    // and passes.
    std::error_code ignored;
    if (std::filesystem::is_directory(std::filesystem::path(std::string(path)), ignored))
        throw RunError(ErrorNumber::PathFileAccessError).locate(path);
}

} // namespace zelnor::base
