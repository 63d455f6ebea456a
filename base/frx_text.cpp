/*
 * Finds the texts that a form keeps outside itself, in .frx files beside it. A property value is
 * first parsed into a file name, an offset and the width of the count; read() then fetches the
 * file through a cache and cuts out the text that follows its count. Nothing here ends the run: a
 * value that is no reference gives nothing, and an unreadable text gives nothing plus a reason,
 * which warning() puts into a message.
 */
#include "base/frx_text.h"

#include "base/code_page.h"
#include "base/run_error.h"

#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace zelnor::base {

namespace {

// A .frx file holds pictures besides texts; one past this size is not read.
constexpr std::uint64_t kFrxFileLimit = 64ull * 1024 * 1024;
// No property text is longer than this; a larger count is no count of a text.
constexpr std::uint32_t kLongestText = 65535;

char upperCased(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upperCased(a[i]) != upperCased(b[i]))
            return false;
    return true;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = upperCased(c);
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Goes from the last byte to the first, since the last weighs most: the bytes 2C 01 give 0x012C,
// which is 300.
std::uint32_t littleEndian(std::string_view bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = bytes.size(); i > 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[i - 1]);
    return value;
}

} // namespace

// Takes the form "Name.frx":01F4, with an optional $ in front; that example gives offset 500.
// Blanks are dropped around the whole value but not accepted inside it, and anything that does not
// fit exactly gives nothing.
std::optional<FrxReference> parseFrxReference(std::string_view value) {
    value = trimmed(value);
    FrxReference reference;
    if (!value.empty() && value.front() == '$') {
        reference.longCount = true;
        value.remove_prefix(1);
    }
    if (value.size() < 2 || value.front() != '"')
        return std::nullopt;
    const std::size_t close = value.find('"', 1);
    if (close == std::string_view::npos)
        return std::nullopt;
    reference.fileName = std::string(value.substr(1, close - 1));
    // The name must have something before its extension, and no separators, so that joined to the
    // form's folder it stays in that folder.
    if (reference.fileName.size() <= 4 ||
        !equalIgnoringCase(std::string_view(reference.fileName).substr(reference.fileName.size() - 4),
                           ".frx") ||
        reference.fileName.find_first_of("/\\") != std::string::npos)
        return std::nullopt;
    const std::string_view rest = value.substr(close + 1);
    // A colon and one to eight hex digits: eight fill the 32-bit offset exactly, so the shifts
    // below lose nothing.
    if (rest.size() < 2 || rest.front() != ':' || rest.size() > 9)
        return std::nullopt;
    reference.offsetText = std::string(rest.substr(1));
    for (const char c : reference.offsetText) {
        const int digit = hexDigit(c);
        if (digit < 0)
            return std::nullopt;
        reference.offset = (reference.offset << 4) | static_cast<std::uint32_t>(digit);
    }
    return reference;
}

FrxTexts::FrxTexts(std::string formPath) : m_formPath(std::move(formPath)) {
    const std::size_t slash = m_formPath.find_last_of('/');
    // The slash is kept, so a file name can simply be appended: "forms/A.frm" gives "forms/".
    // Without a slash the folder is empty and names are looked up in the current one.
    m_folder = slash == std::string::npos ? std::string() : m_formPath.substr(0, slash + 1);
}

const std::optional<std::string>& FrxTexts::contentsOf(const std::string& fileName) {
    // Failures are remembered too, so a missing file costs one search of the folder however many
    // references name it.
    if (const auto known = m_files.find(fileName); known != m_files.end())
        return known->second;
    std::optional<std::string> contents;
    const auto tryRead = [&](const std::string& name) {
        // Only a regular file is read: a FIFO of that name would block the run.
        struct stat status {};
        if (::stat((m_folder + name).c_str(), &status) != 0 || !S_ISREG(status.st_mode))
            return false;
        try {
            contents = readFormFile(m_folder + name, kFrxFileLimit);
            return true;
        } catch (const RunError&) {
            return false;
        }
    };
    // The name as written is tried first. Only then is the folder searched for one differing in
    // case, and the first such entry that can be read wins.
    if (!tryRead(fileName)) {
        if (DIR* directory = ::opendir(m_folder.empty() ? "." : m_folder.c_str())) {
            std::unique_ptr<DIR, int (*)(DIR*)> closer(directory, &::closedir);
            while (const dirent* entry = ::readdir(directory)) {
                if (equalIgnoringCase(entry->d_name, fileName) && fileName != entry->d_name &&
                    tryRead(entry->d_name))
                    break;
            }
        }
    }
    return m_files.emplace(fileName, std::move(contents)).first->second;
}

std::optional<std::string> FrxTexts::read(const FrxReference& reference, std::string& problem) {
    const std::optional<std::string>& contents = contentsOf(reference.fileName);
    if (!contents) {
        problem = "no such file can be read";
        return std::nullopt;
    }
    const std::string_view bytes = *contents;
    // 64 bits wide, so that adding a count to an offset near the 32-bit maximum cannot wrap round
    // and pass the range checks.
    std::uint64_t at = reference.offset;
    const std::size_t countLength = reference.longCount ? 4 : 1;
    if (at + countLength > bytes.size()) {
        problem = "the offset lies past the end of the file";
        return std::nullopt;
    }
    std::uint32_t count = littleEndian(bytes.substr(at, countLength));
    at += countLength;
    // In a one-byte count 0xFF marks a longer text, whose real count is in the next two bytes: FF
    // 2C 01 stands before 300 bytes. Counts up to 254 fit the single byte.
    if (!reference.longCount && count == 0xFF) {
        if (at + 2 > bytes.size()) {
            problem = "the offset lies past the end of the file";
            return std::nullopt;
        }
        count = littleEndian(bytes.substr(at, 2));
        at += 2;
    }
    // Only the four-byte form can exceed this, since two bytes end at 65535.
    if (count > kLongestText) {
        problem = "its count of " + std::to_string(count) + " bytes is no text's";
        return std::nullopt;
    }
    if (at + count > bytes.size()) {
        problem = "the text runs past the end of the file";
        return std::nullopt;
    }
    return std::string(bytes.substr(at, count));
}

std::string FrxTexts::warning(const FrxReference& reference, const std::string& problem) const {
    return "Warning: " + m_formPath + ": the text at offset " + reference.offsetText + " of " +
           reference.fileName + " cannot be read (" + problem + "); the reference is kept";
}

} // namespace zelnor::base
