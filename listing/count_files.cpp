#include "listing/count_files.h"

#include "base/run_error.h"
#include "base/text.h"
#include "listing/directory_listing.h"
#include "listing/file_names.h"

#include <climits>
#include <new>
#include <optional>

namespace zelnor::listing {

namespace text = base::text;

namespace {

constexpr base::Int16 kTrue = -1;

bool isFormFileName(std::string_view name) {
    return text::upperCased(text::lastCharacters(name, 4)) == ".FRM";
}

void storePath(TextListState& state, std::string path, std::optional<base::FileIdentity> identity) {
    // The last slot is always the empty one the next path goes into; a slot number past 32767 does
    // not fit FileIndex, which ends the folder's listing before anything is stored.
    state.FileIndex = base::toInt16(static_cast<std::int64_t>(state.FileList.size()) - 1);
    state.FileList[static_cast<std::size_t>(state.FileIndex)] = std::move(path);
    state.FileList.emplace_back();
    state.FileIdentities.resize(state.FileList.size());
    state.FileIdentities[static_cast<std::size_t>(state.FileIndex)] = identity;
}

void showListFilesError(base::RunFeedback& feedback, const base::RunError& error) {
    feedback.showMessage("Error " + std::to_string(error.number()) + ": " + error.description() +
                         " In ListFiles");
}

} // namespace

namespace {

// Lists one folder; the listing is closed when this returns, also when an error leaves it.
std::int32_t listFolder(const std::string& folderPath, base::Int16 Recursive, TextListState& state,
                        base::RunFeedback& feedback) {
    std::int32_t count = 0;
    DirectoryEntry entry;
    DirectoryListing listing(folderPath, entry);
    if (!listing.isOpen())
        return 0;
    do {
        const std::string name = GetName(std::string_view(entry.fileName, kNameFieldLength));
        if (entry.attributes & kAttributeDirectory) {
            const bool isLink = (entry.attributes & kAttributeReparsePoint) != 0;
            if (name != "." && name != ".." && Recursive == kTrue && !isLink) {
                const std::int32_t found = CountFiles(folderPath + name, kTrue, state, feedback);
                if (found > INT32_MAX - count)
                    throw base::RunError(base::ErrorNumber::Overflow);
                count += found;
            }
        } else if (isFormFileName(name)) {
            if (count == INT32_MAX)
                throw base::RunError(base::ErrorNumber::Overflow);
            ++count;
            std::string path = folderPath + name;
            const auto identity = base::identityOf(path);
            storePath(state, std::move(path), identity);
        }
    } while (listing.next(entry));
    return count;
}

} // namespace

std::int32_t CountFiles(const std::string& Directory, base::Int16 Recursive, TextListState& state,
                        base::RunFeedback& feedback) {
    try {
        return listFolder(CheckBS(Directory), Recursive, state, feedback);
    } catch (const base::RunError& error) {
        showListFilesError(feedback, error);
    } catch (const std::bad_alloc&) {
        showListFilesError(feedback, base::RunError(base::ErrorNumber::OutOfMemory));
    }
    return 0;
}

} // namespace zelnor::listing
