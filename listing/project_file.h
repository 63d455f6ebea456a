#pragma once
// Projects (.vbp) and project groups (.vbg) as inputs of the text listing: the form-format files a
// project is built from, in the project's order.
#include "base/run_error.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelnor::listing {

// Whether `path` names a project or a group by its extension (".vbp", ".vbg", any letter case).
bool isProjectFileName(std::string_view path);

// A file a project names, and where it names it.
struct ProjectEntry {
    std::string path;        // found, letters' case resolved where the name is written otherwise
    std::string projectFile; // the project (or group) file naming it
    std::int64_t line = 0;   // counted from 1
    std::string named;       // the name as the line writes it
};

struct ProjectListing {
    std::vector<ProjectEntry> entries;
    // The nearest folder that holds the project file and every file it names, with the folder
    // separator at its end: the record files are named below it.
    std::string root;
};

// Reads the project or group at `path` (made absolute, so that the root holds every file) and lists
// the files of its Form=, UserControl=, PropertyPage= and UserDocument= lines in order, each once
// however many projects of a group name it (Designer= lines and everything else are passed over).
// A name is relative to the folder of the file naming it, with "\" between folders and ".."
// allowed; where no file is written so, a name that differs only in the letters' case is taken, as
// the designer's platform ignores case. A named file that cannot be found is listed as named (the
// listing meets the error when it opens it). A project of a group that cannot be read is an error
// located at the group's line; given `passOver`, the error is handed to it instead and the project
// passed over. The project (or group) itself that cannot be read is an error naming it.
ProjectListing readProject(const std::string& path,
                           const std::function<void(const base::RunError&)>& passOver = {});

} // namespace zelnor::listing
