#pragma once
// A form file opened once: what the one look at it tells (identity, kind, size), and its bytes read
// whole within a size limit.
#include "base/file_system.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace zelnor::forms {

// What opening a form file found out about it, from the one look the open takes at the file.
struct FormFileInfo {
    base::FileIdentity identity;
    bool regular = false;   // a regular file, not a program's pipe
    std::uint64_t size = 0; // a regular file's size when it was opened
};

// Opens the form file `path` for reading, whatever its length, as a file descriptor: error 53 when
// it does not exist, 70 without permission, 75 for a folder and for a FIFO, device or socket
// (naming its kind), each naming the file. A pipe that a program writes, such as the standard
// input, is taken. The open never waits and the kind is checked before a byte is read: a FIFO on
// disk would block the open until someone writes it, a device such as /dev/zero be read forever.
// A regular file stays non-blocking, which changes nothing for its reads; a pipe blocks.
// `followLastLink` false refuses a name that is a symbolic link, as an error naming the file.
base::UniqueFd openFormFile(const std::string& path, FormFileInfo& info, bool followLastLink = true);

// Whether `name` names a form file, as the walk and the folder's sample take them: its last four
// characters, upper-cased, are ".FRM". A file named ".frm" alone is one; "Main.frm.bak",
// "Main.frmx" and "frm" are not.
bool isFormFileName(std::string_view name);

// The largest form file read into memory; a larger one is error 7.
inline constexpr std::uint64_t kFormFileLimit = 256ull * 1024 * 1024;

// The whole of the file at `path`, read once (it may be a pipe). The errors of opening as
// LineReader's, error 57 on a failed read, error 7 naming the file past kFormFileLimit.
std::string readFormFile(const std::string& path, std::uint64_t limit = kFormFileLimit);

} // namespace zelnor::forms
