#pragma once
// The progress line that the command line draws on a terminal: "[1,234/4,107] forms/Main.frm".
#include "base/run_feedback.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zelnor::cli {

// The columns a terminal gives `text`, read as UTF-8: two for a wide East Asian character, one for
// any other character and for each byte that is no part of a valid sequence.
std::size_t columnsOf(std::string_view text);

// "[item/count] subject" ("[item] subject" when the count is unknown), at most `columns` columns
// wide: a subject too long for them loses its middle to "...", so that both the start of a path
// and the file's name stay in sight. The subject is shown as base::visibleText shows it.
std::string progressLine(const base::RunProgress& progress, std::size_t columns);

} // namespace zelnor::cli
