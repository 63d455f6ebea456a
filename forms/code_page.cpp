#include "forms/code_page.h"

#include "base/ascii.h"
#include "base/file_system.h"
#include "forms/decoder.h"
#include "forms/detector.h"
#include "forms/form_file.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace zelnor::forms {

using base::UniqueFd;

namespace {

// How much of each other form of a folder is looked at for its sample, and how much in all.
constexpr std::size_t kSiblingReadLimit = 4 * 1024 * 1024;
constexpr std::size_t kFolderReadLimit = 64 * 1024 * 1024;

std::size_t countNonAscii(std::string_view bytes) {
    std::size_t count = 0;
    for (std::size_t at = base::firstNonAscii(bytes); at < bytes.size();
         at = base::firstNonAscii(bytes, at + 1))
        ++count;
    return count;
}

// The description is scanned sixteen bytes at a time for the places where a line's first word may
// begin "Attribute" or "Charset", and for its bytes that are no ASCII; the lines are looked at only
// there, since a description has many lines and few of them begin so.
constexpr std::size_t kBlockBytes = 16;
// The bytes marksOf reads from where it begins.
constexpr std::size_t kBlockReach = kBlockBytes + 2;
constexpr unsigned kWholeBlock = 0xFFFF;

// One bit a byte of a block.
struct BlockMarks {
    unsigned keywords = 0; // "att" or "cha" begins here, in either case
    unsigned nonAscii = 0;
};

// Setting bit 5 maps exactly the two cases of a letter, and nothing else, onto its small letter.
#if defined(__SSE2__)
BlockMarks marksOf(const char* block) {
    const auto load = [&](std::size_t offset) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + offset));
    };
    const __m128i bytes = load(0);
    const __m128i small = _mm_set1_epi8(0x20);
    const __m128i first = _mm_or_si128(bytes, small);
    const __m128i second = _mm_or_si128(load(1), small);
    const __m128i third = _mm_or_si128(load(2), small);
    const auto equal = [](__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    const __m128i att =
        _mm_and_si128(_mm_and_si128(equal(first, 'a'), equal(second, 't')), equal(third, 't'));
    const __m128i cha =
        _mm_and_si128(_mm_and_si128(equal(first, 'c'), equal(second, 'h')), equal(third, 'a'));
    return {static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(att, cha))),
            static_cast<unsigned>(_mm_movemask_epi8(bytes))};
}
#else
BlockMarks marksOf(const char* block) {
    BlockMarks marks;
    for (std::size_t at = 0; at < kBlockBytes; ++at) {
        const auto small = [&](std::size_t offset) { return static_cast<char>(block[at + offset] | 0x20); };
        if ((small(0) == 'a' && small(1) == 't' && small(2) == 't') ||
            (small(0) == 'c' && small(1) == 'h' && small(2) == 'a'))
            marks.keywords |= 1u << at;
        if (static_cast<unsigned char>(block[at]) >= 0x80)
            marks.nonAscii |= 1u << at;
    }
    return marks;
}
#endif

// Whether `bytes` are UTF-8 throughout and hold at least one multi-byte sequence.
bool isMultiByteUtf8(std::string_view bytes) {
    bool multiByte = false;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            i = base::firstNonAscii(bytes, i);
            continue;
        }
        std::size_t extra = 0;
        char32_t c = 0;
        char32_t minimum = 0;
        if ((lead & 0xE0) == 0xC0)
            extra = 1, c = lead & 0x1F, minimum = 0x80;
        else if ((lead & 0xF0) == 0xE0)
            extra = 2, c = lead & 0x0F, minimum = 0x800;
        else if ((lead & 0xF8) == 0xF0)
            extra = 3, c = lead & 0x07, minimum = 0x10000;
        else
            return false;
        if (bytes.size() - i <= extra)
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto trail = static_cast<unsigned char>(bytes[i + k]);
            if ((trail & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (trail & 0x3F);
        }
        if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        multiByte = true;
        i += extra + 1;
    }
    return multiByte;
}

// `ascii`: the bytes are known to be all ASCII, which a page that keeps ASCII decodes as they are.
bool decodesCleanlyIn(std::string_view bytes, const std::string& encoding, bool ascii = false) {
    if (!isKnownEncoding(encoding))
        return false;
    Decoder& decoder = decoderOfThisThread(encoding);
    return (ascii && decoder.keepsAscii()) || decoder.decodesCleanly(bytes);
}

// The lines of `bytes` that hold non-ASCII bytes, appended to `sample` while it has room.
void appendNonAsciiLines(std::string_view bytes, std::string& sample) {
    for (NonAsciiLine line = nextNonAsciiLine(bytes, 0);
         line.begin < line.end && sample.size() < FolderDetections::kFolderSampleBytes;
         line = nextNonAsciiLine(bytes, line.end))
        sample.append(
            bytes.substr(line.begin, std::min(line.end - line.begin,
                                              FolderDetections::kFolderSampleBytes - sample.size())));
}

} // namespace

std::string CodePage::describe() const {
    return encoding + ", " + reason;
}

std::string_view descriptionOf(std::string_view bytes) {
    return scanDescription(bytes).description;
}

DescriptionScan scanDescription(std::string_view bytes) {
    DescriptionScan scan;
    scan.description = bytes;
    // Whether the description ends at the line of the keyword candidate at `at`; a Charset line
    // there is counted.
    const auto endsAt = [&](std::size_t at) {
        std::size_t start = at;
        while (start > 0 && (bytes[start - 1] == ' ' || bytes[start - 1] == '\t'))
            --start;
        if (start > 0 && bytes[start - 1] != '\n')
            return false;
        if ((bytes[at] | 0x20) == 'a') {
            if (!base::equalIgnoringAsciiCase(bytes.substr(at, 10), "Attribute "))
                return false;
            scan.description = bytes.substr(0, start);
            return true;
        }
        const std::size_t end = bytes.find('\n', at);
        scan.charsets.add(
            charsetLinePage(bytes.substr(start, end == std::string_view::npos ? end : end - start)));
        return false;
    };
    std::size_t nonAscii = 0;
    // Whether the description ends in the block at `first`, of which the `valid` bits are bytes.
    const auto endsInBlock = [&](std::size_t first, BlockMarks marks, unsigned valid) {
        marks.nonAscii &= valid;
        // Most blocks hold neither; a popcount may be a call where the processor has no
        // instruction for it.
        if ((marks.keywords & valid) == 0 && marks.nonAscii == 0)
            return false;
        for (unsigned keywords = marks.keywords & valid; keywords != 0; keywords &= keywords - 1) {
            const auto bit = static_cast<unsigned>(std::countr_zero(keywords));
            if (endsAt(first + bit)) {
                // Only blanks lie between the attribute line's start and its keyword.
                scan.nonAsciiBytes =
                    nonAscii + static_cast<std::size_t>(std::popcount(marks.nonAscii & ((1u << bit) - 1)));
                return true;
            }
        }
        nonAscii += static_cast<std::size_t>(std::popcount(marks.nonAscii));
        return false;
    };
    std::size_t at = 0;
    for (; bytes.size() - at >= kBlockReach; at += kBlockBytes)
        if (endsInBlock(at, marksOf(bytes.data() + at), kWholeBlock))
            return scan;
    // The last bytes padded with zeros, which begin no keyword and are ASCII.
    char padded[kBlockBytes + kBlockReach] = {};
    if (at < bytes.size())
        std::memcpy(padded, bytes.data() + at, bytes.size() - at);
    for (std::size_t offset = 0; at + offset < bytes.size(); offset += kBlockBytes) {
        const std::size_t left = bytes.size() - at - offset;
        const unsigned valid = left >= kBlockBytes ? kWholeBlock : (1u << left) - 1;
        if (endsInBlock(at + offset, marksOf(padded + offset), valid))
            return scan;
    }
    scan.nonAsciiBytes = nonAscii;
    return scan;
}

FolderDetections::FolderDetections(std::optional<std::string> top) : m_top(std::move(top)) {
    if (m_top && !m_top->ends_with('/'))
        *m_top += '/';
}

// The reading of a folder's sample is the one reading its form files one after the other would
// give (each file's lines of non-ASCII text in turn, until the sample is full or enough bytes were
// read), made by all the threads that want it: on trees of real forms every worker came to wait for
// the one reading a folder, half of their time. Each thread takes the next file, and the first
// whose file completes the files before it joins them on; the files taken past the sample's end are
// a few, read for nothing.
struct FolderDetections::SampleRead {
    struct Part {
        bool ready = false;
        bool read = false; // read at all: a file that went, or could not be read, adds nothing
        std::size_t bytes = 0;
        std::string lines;
    };
    UniqueFd folder;
    std::vector<std::string> names; // its form files, regular or links to them, in listing order
    std::atomic<std::size_t> next{0};
    std::atomic<bool> full{false}; // no more files are wanted
    std::mutex lock;
    std::condition_variable changed;
    bool listed = false;
    std::vector<Part> parts;
    std::size_t joined = 0; // files joined onto the sample
    std::string sample;
    std::size_t readInAll = 0;
    std::shared_ptr<const std::string> result; // once complete
    std::exception_ptr error;                  // or what ended a thread's reading
};

void FolderDetections::listForms(const std::string& folder, SampleRead& read) {
    read.folder.reset(base::openPath(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const int forListing = read.folder ? ::dup(read.folder.get()) : -1;
    if (DIR* directory = forListing < 0 ? nullptr : ::fdopendir(forListing)) {
        std::unique_ptr<DIR, int (*)(DIR*)> closer(directory, &::closedir);
        // Only regular files are opened, as the walk takes them: opening a device can act on it,
        // and a FIFO can have a writer waiting for its reader.
        while (const dirent* entry = ::readdir(directory))
            if (isFormFileName(entry->d_name) &&
                base::leadsToRegularFile(read.folder.get(), entry->d_name, entry->d_type))
                read.names.emplace_back(entry->d_name);
    } else if (forListing >= 0) {
        ::close(forListing);
    }
    read.parts.resize(read.names.size());
}

void FolderDetections::help(SampleRead& read) {
    for (;;) {
        if (read.full.load())
            return;
        const std::size_t index = read.next.fetch_add(1);
        if (index >= read.names.size())
            return;
        try {
            readPart(read, index);
        } catch (...) {
            // Lack of memory: the sample cannot be made, and every thread that wants it is told.
            const std::scoped_lock lock(read.lock);
            if (!read.result && !read.error)
                read.error = std::current_exception();
            read.full.store(true);
            read.changed.notify_all();
            return;
        }
    }
}

void FolderDetections::readPart(SampleRead& read, std::size_t index) {
    SampleRead::Part part;
    // Non-blocking still, for a file that turned into a FIFO since it was looked at.
    UniqueFd file(::openat(read.folder.get(), read.names[index].c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (file.get() >= 0 && ::fstat(file.get(), &status) == 0 && S_ISREG(status.st_mode)) {
        std::string bytes;
        if (base::readAll(file.get(), status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0,
                          kSiblingReadLimit, bytes)) {
            part.read = true;
            part.bytes = bytes.size();
            appendNonAsciiLines(descriptionOf(bytes), part.lines);
        }
    }
    part.ready = true;
    const std::scoped_lock lock(read.lock);
    read.parts[index] = std::move(part);
    // The files up to the first not yet read join the sample, as one reader would read them.
    while (!read.result && read.joined < read.parts.size() && read.parts[read.joined].ready) {
        if (read.sample.size() >= kFolderSampleBytes || read.readInAll >= kFolderReadLimit)
            break;
        SampleRead::Part& next = read.parts[read.joined];
        if (next.read) {
            read.readInAll += next.bytes;
            read.sample.append(
                next.lines.substr(0, kFolderSampleBytes - std::min(kFolderSampleBytes, read.sample.size())));
        }
        next.lines = std::string();
        ++read.joined;
    }
    const bool ended = read.joined == read.parts.size() || read.sample.size() >= kFolderSampleBytes ||
                       read.readInAll >= kFolderReadLimit;
    if (ended && !read.result && !read.error) {
        read.result = std::make_shared<const std::string>(std::move(read.sample));
        read.full.store(true);
        read.changed.notify_all();
    }
}

void FolderDetections::helpReadingSamples() {
    std::vector<std::shared_ptr<SampleRead>> reads;
    {
        const std::scoped_lock lock(m_lock);
        for (const auto& [folder, read] : m_reads)
            if (!read->full.load())
                reads.push_back(read);
    }
    for (const auto& read : reads) {
        {
            // A folder still being listed is left to the one listing it.
            const std::scoped_lock lock(read->lock);
            if (!read->listed)
                continue;
        }
        help(*read);
    }
}

std::shared_ptr<const std::string> FolderDetections::sampleOf(const std::string& folder) {
    std::shared_ptr<SampleRead> read;
    bool lister = false;
    {
        const std::scoped_lock lock(m_lock);
        if (const auto known = m_sampleOf.find(folder); known != m_sampleOf.end()) {
            m_samples.splice(m_samples.begin(), m_samples, known->second);
            return known->second->second;
        }
        auto& reading = m_reads[folder];
        if (!reading) {
            reading = std::make_shared<SampleRead>();
            lister = true;
        }
        read = reading;
    }
    // Read without the lock, so that the other threads go on deciding meanwhile.
    if (lister) {
        try {
            listForms(folder, *read);
        } catch (...) {
            const std::scoped_lock lock(m_lock);
            m_reads.erase(folder);
            throw;
        }
        {
            const std::scoped_lock lock(read->lock);
            read->listed = true;
            if (read->names.empty())
                read->result = std::make_shared<const std::string>();
            read->changed.notify_all();
        }
        // Threads waiting for a reading may help with this one.
        m_readingMade.notify_all();
    } else {
        std::unique_lock lock(read->lock);
        read->changed.wait(lock, [&] { return read->listed; });
    }
    help(*read);
    std::shared_ptr<const std::string> sample;
    {
        std::unique_lock lock(read->lock);
        read->changed.wait(lock, [&] { return read->result != nullptr || read->error; });
        sample = read->result;
    }
    if (lister) {
        const std::scoped_lock lock(m_lock);
        m_reads.erase(folder);
    }
    if (!sample)
        std::rethrow_exception(read->error);
    if (!lister)
        return sample;
    const std::scoped_lock lock(m_lock);
    if (const auto known = m_sampleOf.find(folder); known != m_sampleOf.end()) {
        m_samples.splice(m_samples.begin(), m_samples, known->second);
        return known->second->second;
    }
    // An entry's memory beside its texts: its list node and its place in the index.
    constexpr std::size_t kEntryBytes = 128;
    const auto bytesOf = [](const std::pair<std::string, std::shared_ptr<const std::string>>& entry) {
        return 2 * entry.first.size() + entry.second->size() + kEntryBytes;
    };
    m_samples.emplace_front(folder, sample);
    try {
        m_sampleOf.emplace(folder, m_samples.begin());
    } catch (...) {
        m_samples.pop_front();
        throw;
    }
    m_samplesBytes += bytesOf(m_samples.front());
    // The caller holds the sample it asked for whatever is let go here.
    while (m_samplesBytes > kSamplesKept && m_samples.size() > 1) {
        m_samplesBytes -= bytesOf(m_samples.back());
        m_sampleOf.erase(m_samples.back().first);
        m_samples.pop_back();
    }
    return sample;
}

std::optional<std::string> FolderDetections::detectionBeside(const std::string& formPath) {
    const std::size_t slash = formPath.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string("./") : formPath.substr(0, slash + 1);
    {
        std::unique_lock lock(m_lock);
        for (;;) {
            const auto known = m_folders.find(folder);
            if (known == m_folders.end()) {
                m_folders.emplace(folder, std::nullopt);
                break;
            }
            if (known->second)
                return *known->second;
            // Another thread is making the folder's reading: its samples are read with its help.
            lock.unlock();
            helpReadingSamples();
            lock.lock();
            if (const auto made = m_folders.find(folder); made == m_folders.end() || made->second)
                continue;
            m_readingMade.wait(lock);
        }
    }
    std::optional<std::string> result;
    try {
        result = readingOf(folder);
        const std::scoped_lock lock(m_lock);
        m_folders.find(folder)->second.emplace(result);
    } catch (...) {
        // The next thread to ask reads the folder again.
        const std::scoped_lock lock(m_lock);
        m_folders.erase(folder);
        m_readingMade.notify_all();
        throw;
    }
    m_readingMade.notify_all();
    return result;
}

std::optional<std::string> FolderDetections::readingOf(const std::string& folder) {
    std::string sample = *sampleOf(folder);
    std::string current = folder;
    for (int level = 0; level < kLevelsAbove && countNonAscii(sample) < kDetectionFloor; ++level) {
        if (m_top && current == *m_top)
            break;
        // The folder above, by its path: "a/b/" gives "a/", "b/" gives "./", "./" gives "../".
        std::string above;
        if (current == "/")
            break;
        if (current == "./" || current.ends_with("../")) {
            above = current == "./" ? "../" : current + "../";
        } else {
            const std::size_t end = current.find_last_of('/', current.size() - 2);
            above = end == std::string::npos ? std::string("./") : current.substr(0, end + 1);
        }
        if (m_top && !above.starts_with(*m_top))
            break;
        const std::shared_ptr<const std::string> more = sampleOf(above);
        sample.append(more->substr(0, kFolderSampleBytes - std::min(kFolderSampleBytes, sample.size())));
        current = std::move(above);
    }
    std::optional<std::string> result;
    if (countNonAscii(sample) >= kNoiseFloor) {
        Detection detection = detect(sample);
        if (!detection.page.empty())
            result = std::move(detection.page);
    }
    return result;
}

CodePage decideCodePage(std::string_view bytes, const std::string& formPath,
                        const std::optional<std::string>& given, FolderDetections& folders) {
    return decideCodePage(bytes, given ? DescriptionScan() : scanDescription(bytes), formPath, given,
                          folders);
}

CodePage decideCodePage(std::string_view bytes, const DescriptionScan& scan, const std::string& formPath,
                        const std::optional<std::string>& given, FolderDetections& folders) {
    if (given) {
        const bool markedUtf8 = base::upperCasedAscii(*given) == "UTF-8" && bytes.starts_with("\xEF\xBB\xBF");
        return {*given, "as given", markedUtf8 ? 3u : 0u};
    }
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return {"UTF-8", "from its byte order mark", 3};
    // UTF-32LE's mark begins with UTF-16LE's.
    if (bytes.starts_with(std::string_view("\xFF\xFE\0\0", 4)))
        return {"UTF-32LE", "from its byte order mark", 4};
    if (bytes.starts_with(std::string_view("\0\0\xFE\xFF", 4)))
        return {"UTF-32BE", "from its byte order mark", 4};
    if (bytes.starts_with("\xFF\xFE"))
        return {"UTF-16LE", "from its byte order mark", 2};
    if (bytes.starts_with("\xFE\xFF"))
        return {"UTF-16BE", "from its byte order mark", 2};

    const std::string_view description = scan.description;
    const std::size_t nonAscii = scan.nonAsciiBytes;
    if (nonAscii > 0 && isMultiByteUtf8(description))
        return {"UTF-8", "valid UTF-8", 0};

    // The detector is fed the lines that hold non-ASCII bytes (as much as a folder's sample): ASCII
    // tells no page from another, and a large form would cost its whole length. It is sure of a
    // form's own text from the floor on; the folder's reading decides below it.
    std::string detected;
    bool sure = false;
    bool latin = false;
    bool unclean = false;
    std::string detectedFrom = "from the detector's reading of its texts";
    std::optional<std::string> beside;
    const auto takeFolder = [&] {
        if (*beside == detected) {
            sure = true; // the form's own reading, which its folder bears out
            return;
        }
        detected = *beside;
        latin = detected == kWesternPage;
        sure = true;
        detectedFrom = "from the detector's reading of the forms in its folder";
    };
    if (nonAscii > 0) {
        std::string sample;
        appendNonAsciiLines(description, sample);
        Detection detection = detect(sample);
        detected = std::move(detection.page);
        latin = detection.latin;
        sure = nonAscii >= kNoiseFloor && !detected.empty();
        // From the floor on, a sure reading of the form's own text stands against a folder of
        // another script (a folder may hold forms of several pages), unless it names a page under
        // which the text does not decode cleanly. On forms generated in seven pages
        // (bench/measure_code_pages.py) no reading from 48 bytes on was wrong, while each lower
        // floor let short forms read alone be decided as their own pages more often; real GBK
        // forms of 18 and 32 bytes read as Greek keep the floor above 32.
        const bool weakOwnPage = !latin && !decodesCleanlyIn(description, detected);
        // A reading that stands whatever the folder reads asks nothing of the folder: reading a
        // folder's forms and detecting their sample costs far more than the form's own reading.
        if (nonAscii < kDetectionFloor || !sure || weakOwnPage)
            beside = folders.detectionBeside(formPath);
        if (beside && (nonAscii < kDetectionFloor || !sure || (*beside != detected && weakOwnPage)) &&
            (*beside == kWesternPage || decodesCleanlyIn(description, *beside)))
            takeFolder();
    } else {
        // Plain ASCII, which the detector would name.
        detected = std::string(kWesternPage);
        latin = true;
    }
    if (!detected.empty() && !latin && !decodesCleanlyIn(description, detected))
        unclean = sure, sure = false, detected.clear();
    if (sure && !latin)
        return {detected, detectedFrom, 0};

    // The fonts name the script their texts were drawn in; a page under which the bytes do not
    // decode cleanly is a font kept for something else (a barcode, a grid) and is passed over.
    std::vector<std::string> candidates;
    for (auto& page : scan.charsets.pages())
        if (decodesCleanlyIn(description, page, nonAscii == 0))
            candidates.push_back(std::move(page));
    if (!candidates.empty()) {
        const auto named = std::find(candidates.begin(), candidates.end(), detected);
        return {named != candidates.end() ? *named : candidates.front(), "from the fonts' character set", 0};
    }
    if (sure)
        return {std::string(kWesternPage), "the detector reads a Latin page", 0};
    if (nonAscii == 0)
        return {std::string(kWesternPage), "plain ASCII", 0};
    if (unclean)
        return {std::string(kWesternPage), "no page it was read as decodes its texts cleanly", 0};
    return {std::string(kWesternPage), "too little text to tell", 0};
}

ScannedBytes scannedBytes(std::string bytes, const CodePage& codePage) {
    if (codePage.markLength > 0)
        bytes.erase(0, codePage.markLength);
    if (isWideEncoding(codePage.encoding)) {
        return {decoderOfThisThread(codePage.encoding).toUtf8(bytes), "UTF-8"};
    }
    return {std::move(bytes), codePage.encoding};
}

DecidedForm readDecidedForm(const std::string& path, const std::optional<std::string>& given,
                            FolderDetections& folders) {
    std::string bytes = readFormFile(path);
    CodePage codePage = decideCodePage(bytes, path, given, folders);
    ScannedBytes scanned = scannedBytes(std::move(bytes), codePage);
    return {std::move(codePage), std::move(scanned)};
}

} // namespace zelnor::forms
