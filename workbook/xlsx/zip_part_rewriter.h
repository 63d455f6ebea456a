#pragma once
// Rewriting one part of a zip container this program has just written, for content that the library
// which wrote it cannot take. The part is inflated, passed through a filter and deflated again; every
// other member is copied as it is stored, without inflating it; the directory is written anew.
#include <string>
#include <string_view>

namespace zelnor::workbook {

// Takes the content of a part piece by piece and gives what replaces it.
class PartFilter {
public:
    virtual ~PartFilter() = default;
    // The new content for the next piece `bytes` of the part; a filter may hold some of it back
    // until the next call.
    virtual std::string add(std::string_view bytes) = 0;
    // What it held back, once the part has ended; throws when the part was not as expected.
    virtual std::string finish() = 0;
};

// Rewrites the zip file at `path` (as zip_reader.h reads it) with the content of its member `part`
// passed through `filter`. The new container is written into a new file `copyPath` (a name that
// already stands there, a link included, is refused) and then copied into `path` itself, so that the
// file keeps its identity: a save's temporary file, which its owner still holds open. The copy is
// removed once copied back. Every read and write is checked: a failure is error 1004 naming it.
void rewriteZipPart(const std::string& path, const std::string& copyPath, std::string_view part,
                    PartFilter& filter);

} // namespace zelnor::workbook
