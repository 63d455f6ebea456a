#pragma once
// Form files carry no mark of their code page: the designer wrote them in the system code page of
// the machine they were made on (Windows-1252, -1256, Big5, GBK ...). Whoever needs their texts as
// Unicode (the spreadsheet run, the UTF-8 listing) decides the page of each form from its own bytes,
// converts with iconv, and tells the user what it decided and why.
#include "forms/detector.h"

#include <condition_variable>
#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zelnor::forms {

// The code page decided for one form, and why.
struct CodePage {
    std::string encoding; // iconv's name: "CP1256", "UTF-8", "UTF-16LE" ...
    std::string reason;   // "from the fonts' character set" ...
    // The bytes of a byte order mark before the first line, which are no part of it.
    std::size_t markLength = 0;

    // "CP936, from the fonts' character set".
    std::string describe() const;
};

// The detector's reading of the forms of each folder, for forms whose own description is too little
// to read, or reads as another script than their folder's: forms of one project share their code
// page. Each folder is read once per object, at most kFolderSampleBytes of the lines of its forms'
// descriptions that hold non-ASCII bytes. Where a folder holds too little such text (a form alone in
// it), the folders above it add theirs, nearest first, up to the listed folder or kLevelsAbove
// levels up. One object may serve several threads: a folder's reading is made once, by whichever
// asks first, and depends only on the files of the folders it reads. The samples read are kept
// for the folders below, up to kSamplesKept bytes, the most recently used first; a folder's sample
// that was let go is read again, so that memory stays bounded whatever the number of folders.
class FolderDetections {
public:
    static constexpr std::size_t kFolderSampleBytes = 1024 * 1024;
    static constexpr int kLevelsAbove = 2;
    static constexpr std::size_t kSamplesKept = 4 * kFolderSampleBytes;

    // `top`: the listed folder (with or without its separator), above which no folder is read.
    // Forms listed through a project would pass the project's folder.
    explicit FolderDetections(std::optional<std::string> top = std::nullopt);

    // The page detected over the forms beside `formPath` (the form itself included), and above it
    // where those hold too little; nothing when all of them hold too little non-ASCII text.
    std::optional<std::string> detectionBeside(const std::string& formPath);

private:
    // A folder's sample being read, by every thread that wants it or waits for a reading made from
    // it: each takes the next of its form files, and the files' lines are joined in their order.
    struct SampleRead;
    // The sample of `folder`, kept or read; its files are read without the lock.
    std::shared_ptr<const std::string> sampleOf(const std::string& folder);
    // Lists the form files of the folder `read` is for; false when the folder cannot be read.
    static void listForms(const std::string& folder, SampleRead& read);
    // Reads files of `read` until none is left to take.
    static void help(SampleRead& read);
    // Reads file `index` of `read`, and joins what it can onto the sample.
    static void readPart(SampleRead& read, std::size_t index);
    // Helps with the samples being read now, for a thread that would wait for a reading.
    void helpReadingSamples();
    // The reading of the forms beside and above `folder`, made without the lock.
    std::optional<std::string> readingOf(const std::string& folder);

    std::optional<std::string> m_top;
    // Held only to look up and keep samples and readings, never while files are read or the
    // detector reads: one thread's folder does not hold up the others'.
    std::mutex m_lock;
    // Folders and their samples, the most recently used first, and where each is in that list.
    using Samples = std::list<std::pair<std::string, std::shared_ptr<const std::string>>>;
    Samples m_samples;
    std::unordered_map<std::string, Samples::iterator> m_sampleOf;
    // Their samples' and names' bytes, and a little more for each entry's own memory.
    std::size_t m_samplesBytes = 0;
    // Each folder's reading once it is made; nothing in it while one thread makes it, and the
    // others that want it wait for m_readingMade.
    std::map<std::string, std::optional<std::optional<std::string>>> m_folders;
    std::condition_variable m_readingMade;
    // The samples being read now, by folder.
    std::unordered_map<std::string, std::shared_ptr<SampleRead>> m_reads;
};

// The form's description: its bytes up to its first attribute line, which begins the code section.
// The page is decided on these bytes alone: the code section is read by neither run, and a stray
// byte there says nothing of the texts.
std::string_view descriptionOf(std::string_view bytes);

// What the decision needs of a form's description, found in one pass over its bytes.
struct DescriptionScan {
    std::string_view description;  // descriptionOf(bytes)
    std::size_t nonAsciiBytes = 0; // of the description
    CharsetTally charsets;         // its lines, as charsetPages(description) counts them
};
DescriptionScan scanDescription(std::string_view bytes);

// Decides the code page of a form's `bytes`, first match wins: `given`; a byte order mark (UTF-8,
// UTF-32LE, UTF-32BE, UTF-16LE, UTF-16BE); then, on the form's description alone: valid UTF-8
// holding a multi-byte sequence; the detector's reading where it is sure and names no Latin page;
// the script-naming character sets of the form's fonts, most frequent first, each only when the
// description decodes cleanly in its page; Windows-1252. The detector is sure of the form's own
// description from kDetectionFloor non-ASCII bytes on, even where its folder's forms read as
// another script, unless the page it names does not decode the description cleanly; then, and
// below the floor, the folder's reading (FolderDetections) stands in for it, and the form's own
// reading counts only where the folder has none. Below kNoiseFloor bytes the detector's reading
// is noise.
inline constexpr std::size_t kDetectionFloor = 48;
inline constexpr std::size_t kNoiseFloor = 16;
CodePage decideCodePage(std::string_view bytes, const std::string& formPath,
                        const std::optional<std::string>& given, FolderDetections& folders);
// The same for `bytes` whose description the caller has scanned already (scanDescription).
CodePage decideCodePage(std::string_view bytes, const DescriptionScan& scan, const std::string& formPath,
                        const std::optional<std::string>& given, FolderDetections& folders);

// The bytes the line scanners read for a form decided as `codePage`: without its byte order mark,
// and a wide encoding (UTF-16, UTF-32, under any name) converted to UTF-8, whose lines end in bytes
// as every other page's do. `encoding` is then the page of those bytes.
struct ScannedBytes {
    std::string bytes;
    std::string encoding;
};
ScannedBytes scannedBytes(std::string bytes, const CodePage& codePage);

// A form file as both runs read it decoded: its code page, and the bytes its lines are read from.
struct DecidedForm {
    CodePage codePage;
    ScannedBytes scanned;
};

// The form file at `path` read once, whole (readFormFile's errors), its page decided as
// decideCodePage decides it.
DecidedForm readDecidedForm(const std::string& path, const std::optional<std::string>& given,
                            FolderDetections& folders);

} // namespace zelnor::forms
