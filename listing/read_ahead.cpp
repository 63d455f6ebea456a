#include "listing/read_ahead.h"

#include "base/run_error.h"
#include "forms/decoder.h"
#include "forms/form_source.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <utility>

namespace zelnor::listing {

namespace {

// Keeps the records of a scan alone, as tilde records or in a record format, and which of them is
// the scan's own first.
class AloneRecords : public RecordSink {
public:
    // Records in `format`, their files named below `folderPrefix`, as the writer's output names them.
    AloneRecords(AloneScan& scan, RecordFormat format, std::string_view folderPrefix)
        : m_scan(scan), m_format(format), m_folderPrefix(folderPrefix) {}

    void writeRecord(std::string_view record, RecordOrigin origin) override {
        const bool firstOwn = isFirstOwn(origin);
        m_scan.records.append(record);
        m_scan.records.append("\r\n");
        if (firstOwn)
            m_scan.firstOwnRecordEnd = m_scan.records.size();
    }
    bool wantsFields() const noexcept override { return m_format != RecordFormat::Tilde; }
    void writeFields(const RecordFields& fields, std::string_view record, RecordOrigin origin) override {
        const bool firstOwn = isFirstOwn(origin);
        // A scan reads one file, so every record begins with the same name.
        if (!m_recordStart)
            m_recordStart = recordStart(m_format, recordFileName(fields.path, m_folderPrefix));
        appendRecordAfterStart(m_format, *m_recordStart, fields, m_scan.records);
        if (firstOwn) {
            m_scan.firstOwnRecordEnd = m_scan.records.size();
            m_scan.firstOwnTilde = record;
        }
    }

private:
    // Notes where the record about to be appended begins when it is the scan's own first.
    bool isFirstOwn(RecordOrigin origin) {
        if (origin == RecordOrigin::Column || m_scan.firstOwnRecord)
            return false;
        m_scan.firstOwnRecord = m_scan.records.size();
        m_scan.firstOwnOrigin = origin;
        return true;
    }

    AloneScan& m_scan;
    const RecordFormat m_format = RecordFormat::Tilde;
    const std::string_view m_folderPrefix;
    std::optional<std::string> m_recordStart;
};

void raiseToAtLeast(std::atomic<std::size_t>& peak, std::size_t value) {
    std::size_t seen = peak.load();
    while (value > seen && !peak.compare_exchange_weak(seen, value)) {
    }
}

// Each worker allocates every file's buffer anew. glibc's allocator gives the pages of a freed
// buffer back to the system at once, and grows a thread's heap again for the next one; both change
// the process's mappings, which stops every other thread's page faults while they last (on trees of
// real forms most of the workers' waits), and the pages given back must be faulted in again. Kept
// instead, up to a little more than the read-ahead window, they serve the next files. Buffers up to
// twice the largest file read ahead come from the heaps rather than mappings of their own.
void keepFreedMemoryForReuse() noexcept {
#if defined(__GLIBC__)
    [[maybe_unused]] static const bool configured = [] {
        constexpr ReadAheadLimits kDefaults;
        mallopt(M_MMAP_THRESHOLD, static_cast<int>(2 * kDefaults.largestFile));
        mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * kDefaults.bytes));
        mallopt(M_TOP_PAD, static_cast<int>(kDefaults.largestFile));
        return true;
    }();
#endif
}

// glibc gives threads that allocate at once heaps of their own (up to eight a core), and a heap
// keeps the most it has held for the next allocations. A decoding worker's allocations are a form's
// bytes and lines, large and freed soon by the writer, so that each of ten heaps comes to keep
// several of the largest forms: the memory the run holds grows with the number of workers, well
// past the window that bounds what is in flight. With all the threads in two heaps it stays close
// to the window (on the real-shaped tree 45 MB fell to 26-29 MB, three heaps 29-33 MB), and no
// slower, as a worker allocates a few times a form. Set once, before the workers first allocate;
// it holds for the rest of the process.
void shareHeapsAmongDecodingWorkers() noexcept {
#if defined(__GLIBC__)
    [[maybe_unused]] static const bool configured = [] {
        mallopt(M_ARENA_MAX, 2);
        return true;
    }();
#endif
}

// What deciding and converting a form of `bytes` may hold beside them, at most. In a page given or
// wide, kDecodingRoom bytes for each of the file's. Otherwise the page keeps ASCII as it is and only
// the description (`scan`) is converted: a description all of ASCII is its own lines and needs
// nothing, and the others at most a copy of it with each byte of the lines holding other bytes as
// three of UTF-8, and the detector's sample, those lines again.
std::size_t conversionRoom(std::string_view bytes, const forms::DescriptionScan& scan,
                           const forms::FormReading& reading) {
    const std::size_t most = kDecodingRoom * bytes.size();
    if (reading.encoding || !forms::isReadAsStored(bytes))
        return most;
    if (scan.nonAsciiBytes == 0)
        return 0;
    const std::string_view description = scan.description;
    std::size_t nonAsciiLines = 0;
    for (forms::NonAsciiLine line = forms::nextNonAsciiLine(description, 0); line.begin < line.end;
         line = forms::nextNonAsciiLine(description, line.end))
        nonAsciiLines += line.end - line.begin;
    return std::min(most, bytes.size() + kDecodingRoom * nonAsciiLines);
}

// Only regular files are read ahead: opening a device can have effects, and the run in order might
// never have come to it. The walk listed a regular file under this name, so a name that is no link
// is opened at once and its kind checked on the open file (a FIFO that took the name opens without
// waiting, and is refused); a link could lead anywhere by now, and is looked up before it is
// opened. Null for what is no regular file.
std::unique_ptr<forms::LineReader> openRegularFile(const std::string& path) {
    try {
        return std::make_unique<forms::LineReader>(path, false);
    } catch (const base::RunError&) {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            return nullptr;
        return std::make_unique<forms::LineReader>(path);
    }
}

// Scans the form `reader` serves on its own, into the records of `format`; nothing when its records
// depend on what it inherits beyond what TextListScanner::takeAlone accounts for. An error in the
// form leaves it, for the scan in order to meet again.
std::optional<AloneScan> scanAlone(forms::LineReader& reader, RecordFormat format,
                                   std::string_view folderPrefix, std::size_t expectedRecordBytes = 0) {
    AloneScan scan;
    scan.records.reserve(expectedRecordBytes);
    AloneRecords records(scan, format, folderPrefix);
    TextListScanner scanner(scan.controlCount, records, true);
    scanner.scanFormFile(reader);
    if (scanner.inherits())
        return std::nullopt;
    scan.blockStartSeen = scanner.blockStartSeen();
    scan.endState = scanner.state();
    return scan;
}

// Only a scan whose first own record comes from a block end may have to be made again. It reads the
// same lines: which lines a scan reads depends on the file alone, never on the state it inherits.
bool mayBeMadeAgain(const AloneScan& scan) noexcept {
    return scan.firstOwnRecord && scan.firstOwnOrigin == RecordOrigin::BlockEnd;
}

// About what the records of a form whose description is `descriptionBytes` long take in `format`,
// so that a worker allocates them once or twice rather than a dozen times as they grow: with the
// decoding workers sharing two heaps, each allocation may wait for the others' (on the real-shaped
// tree a fifth of the workers' waits). On that tree the records take a quarter of the descriptions'
// bytes as tilde records, a third as CSV and two thirds as JSON Lines. Never more than a large form's
// records, so that an odd form reserves no more than the window can bear.
std::size_t expectedRecordBytes(std::size_t descriptionBytes, RecordFormat format) noexcept {
    constexpr std::size_t kMostReserved = 1u << 20;
    std::size_t expected = descriptionBytes / 4;
    if (format == RecordFormat::Csv)
        expected = descriptionBytes / 3;
    else if (format == RecordFormat::Jsonl)
        expected = descriptionBytes / 3 * 2;
    return std::min(expected, kMostReserved);
}

// Scans the decoded form file.reader holds on its own, into file.alone when scanAlone can and it
// reads to its end line without an error. The reader is kept, back before its first line, where
// the writer may need it: without `alone`, or when `alone` may be made again. Whatever goes wrong
// is left to the scan in order, which meets it again where the run without workers would and
// reports it the same way.
void scanOnItsOwn(ReadAheadFile& file, const ReadAheadDecoding& decoding,
                  std::size_t descriptionBytes) noexcept {
    try {
        if (auto scan = scanAlone(*file.reader, decoding.format, decoding.folderPrefix,
                                  expectedRecordBytes(descriptionBytes, decoding.format))) {
            file.identity = file.reader->identity();
            if (!mayBeMadeAgain(*scan))
                file.reader.reset();
            file.alone = std::move(scan);
        }
    } catch (...) {
        // An error in the file, or a lack of memory.
        file.alone.reset();
    }
    if (file.reader)
        file.reader->restart();
}

// The first step a worker reads of a form.
constexpr off_t kHintedBytes = 64 * 1024;

// Only a hint: it keeps no descriptor and no memory of the process, and whether the system takes it
// changes no byte read. A name that is a link now, or no regular file, is left alone, as a device
// may act on being opened.
void askForFirstBytes(const std::string& path) noexcept {
    const base::UniqueFd file(
        ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return;
    (void)::posix_fadvise(file.get(), 0, std::min<off_t>(info.st_size, kHintedBytes), POSIX_FADV_WILLNEED);
}

} // namespace

ReadAheadPaths::ReadAheadPaths(std::span<const std::string> all) noexcept : m_all(all), m_size(all.size()) {
    m_complete.store(true);
}

const std::string& ReadAheadPaths::operator[](std::size_t index) const noexcept {
    if (!m_all.empty())
        return m_all[index];
    return *m_chunks[index / kChunk][index % kChunk];
}

void ReadAheadPaths::add(const std::string& path) {
    const std::size_t index = m_size.load();
    if (index >= kMostAdded)
        throw base::RunError(base::ErrorNumber::Overflow);
    auto& chunk = m_chunks[index / kChunk];
    if (!chunk)
        chunk = std::make_unique<const std::string*[]>(kChunk);
    chunk[index % kChunk] = &path;
    // Published only once it is in place.
    m_size.store(index + 1);
}

ReadAhead::ReadAhead(std::span<const std::string> paths, unsigned workers, ReadAheadLimits limits,
                     std::optional<ReadAheadDecoding> decoding)
    : m_paths(paths), m_limits(limits), m_decoding(std::move(decoding)),
      m_ringSize(std::max<std::size_t>(1, std::min(limits.files, paths.size()))) {
    startWorkers(static_cast<unsigned>(std::min<std::size_t>(workers, paths.size())));
}

ReadAhead::ReadAhead(unsigned workers, ReadAheadLimits limits, std::optional<ReadAheadDecoding> decoding)
    : m_limits(limits), m_decoding(std::move(decoding)), m_ringSize(std::max<std::size_t>(1, limits.files)) {
    startWorkers(workers);
}

void ReadAhead::startWorkers(unsigned workers) {
    if (m_limits.files == 0 || m_limits.bytes == 0 || (m_decoding && !m_decoding->folders))
        throw base::RunError(base::ErrorNumber::InvalidProcedureCall);
    m_slots = std::make_unique<Slot[]>(m_ringSize);
    if (workers > 1)
        keepFreedMemoryForReuse();
    if (workers > 1 && m_decoding)
        shareHeapsAmongDecodingWorkers();
    m_hintedAhead = workers;
    // Room for every thread first: a thread started cannot be left behind by an allocation that
    // fails after it.
    m_threads.reserve(workers);
    try {
        for (unsigned worker = 0; worker < workers; ++worker)
            m_threads.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
        // Fewer threads than asked for still do the work; none leaves it to the caller.
    }
}

void ReadAhead::addPath(const std::string& path) {
    m_paths.add(path);
    // A worker that found no path to begin says so before it looks again, so that one of the two
    // sees the other.
    if (m_waitingForPaths.exchange(false)) {
        m_progress.fetch_add(1);
        m_progress.notify_all();
    }
}

void ReadAhead::endOfPaths() noexcept {
    m_paths.close();
    m_waitingForPaths.store(false);
    m_progress.fetch_add(1);
    m_progress.notify_all();
}

ReadAhead::~ReadAhead() {
    m_stopping.store(true);
    m_progress.fetch_add(1);
    m_progress.notify_all();
    for (auto& thread : m_threads)
        thread.join();
}

ReadAheadFile& ReadAhead::take() {
    const std::size_t index = m_nextToTake.load();
    if (index > 0) {
        // The writer is done with the file it took last: its memory goes now, not when a worker
        // comes by, and its slot and bytes go to the files further on.
        Slot& done = m_slots[(index - 1) % m_ringSize];
        done.file = ReadAheadFile();
        m_bytesInFlight.fetch_sub(done.size);
        done.size = 0;
        done.ready.store(0);
        m_released.store(index);
        wakeWorkers();
    }
    Slot& slot = m_slots[index % m_ringSize];
    while (slot.ready.load() == 0)
        slot.ready.wait(0);
    m_nextToTake.store(index + 1);
    // The file after it may wait for a worker only because of the bytes, which it need not mind,
    // or wait for room to reserve, which it has now.
    if (m_nextToClaim.load() <= index + 1 || m_firstReserving.load() <= index + 1)
        wakeWorkers();
    return slot.file;
}

void ReadAhead::wakeWorkers() noexcept {
    // Waiting workers are woken once the measure that stopped them has fallen to half the window
    // (and the other leaves room), not for every file released: a wake is a system call, and most
    // of the files in flight are still there to write. A notice that finds no worker waiting costs
    // no system call.
    const std::size_t claimed = m_nextToClaim.load();
    const std::size_t files = claimed - m_released.load();
    const std::size_t bytes = m_bytesInFlight.load();
    const bool roomForFiles = files <= m_limits.files / 2 && bytes < m_limits.bytes;
    const bool roomForBytes = bytes <= m_limits.bytes / 2 && files < m_limits.files;
    const std::size_t next = m_nextToTake.load();
    if ((m_waitingForFiles.load() && roomForFiles) || (m_waitingForBytes.load() && roomForBytes) ||
        claimed <= next || m_firstReserving.load() <= next) {
        m_waitingForFiles.store(false);
        m_waitingForBytes.store(false);
        m_firstReserving.store(SIZE_MAX);
        m_progress.fetch_add(1);
        m_progress.notify_all();
    }
}

// The next file fits the window when its slot is free (the file a ring's length before it has
// been released) and the bytes in flight leave room. The file the writer waits for always fits,
// whatever the bytes, so that the run goes on. Workers that claim at once may each begin one file
// past the bytes.
std::optional<std::size_t> ReadAhead::claim() noexcept {
    for (;;) {
        const std::uint32_t progress = m_progress.load();
        std::size_t index = m_nextToClaim.load();
        for (;;) {
            if (m_stopping.load())
                return std::nullopt;
            if (index >= m_paths.size()) {
                // complete() first: once it holds, size() is the last count.
                if (m_paths.complete() && index >= m_paths.size())
                    return std::nullopt;
                m_waitingForPaths.store(true);
                if (index < m_paths.size() || m_paths.complete())
                    continue;
                break;
            }
            const std::size_t released = m_released.load();
            if (index >= released + m_ringSize) {
                m_waitingForFiles.store(true);
                break;
            }
            if (index != m_nextToTake.load() && m_bytesInFlight.load() >= m_limits.bytes) {
                m_waitingForBytes.store(true);
                break;
            }
            if (m_nextToClaim.compare_exchange_weak(index, index + 1)) {
                raiseToAtLeast(m_peakFiles, index + 1 - released);
                return index;
            }
        }
        // Nothing fits now: wait for the writer to release files (or for the run to stop).
        m_progress.wait(progress);
    }
}

void ReadAhead::work() noexcept {
    // The worker's files are read into one buffer, which only a larger description than any before
    // makes grow; after a large one it is given back, so that a few large forms do not keep their
    // room in every worker for the rest of the run.
    constexpr std::size_t kBufferKept = 1u << 20;
    forms::ReadBuffer buffer;
    while (const auto index = claim()) {
        hintFilesAfter(*index, m_hintedAhead);
        Slot& slot = m_slots[*index % m_ringSize];
        if (m_decoding) {
            slot.size = 0;
            slot.file = prepareDecoded(*index, slot.size);
        } else {
            slot.file = prepare(m_paths[*index], buffer);
            buffer.releaseAbove(kBufferKept);
            slot.size = slot.file.reader ? slot.file.reader->loadedSize() : 0;
            if (slot.file.alone)
                slot.size += slot.file.alone->records.size();
            raiseToAtLeast(m_peakBytes, m_bytesInFlight.fetch_add(slot.size) + slot.size);
        }
        // Both in one order with the writer's move to the next file: either it sees the file ready,
        // or this sees it waiting for it.
        slot.ready.store(1);
        if (*index == m_nextToTake.load())
            slot.ready.notify_one();
    }
}

// A file is hinted only where a worker could begin it now: within the window's files and while its
// bytes leave room. The pages asked for are the system's cache, never the run's memory, so that
// what the window counts and bounds is the same with hints as without.
void ReadAhead::hintFilesAfter(std::size_t index, std::size_t ahead) noexcept {
    std::size_t next = m_nextToHint.load();
    for (;;) {
        const std::size_t candidate = std::max(next, m_nextToClaim.load());
        if (candidate > index + ahead || candidate >= m_paths.size() ||
            candidate >= m_released.load() + m_ringSize || m_bytesInFlight.load() >= m_limits.bytes ||
            m_stopping.load())
            return;
        if (m_nextToHint.compare_exchange_weak(next, candidate + 1)) {
            askForFirstBytes(m_paths[candidate]);
            next = candidate + 1;
        }
    }
}

bool ReadAhead::reserve(std::size_t index, std::size_t bytes, std::size_t& reserved) noexcept {
    const auto fits = [&] {
        std::size_t inFlight = m_bytesInFlight.load();
        for (;;) {
            if (index != m_nextToTake.load() && inFlight + bytes > m_limits.bytes)
                return false;
            if (m_bytesInFlight.compare_exchange_weak(inFlight, inFlight + bytes)) {
                raiseToAtLeast(m_peakBytes, inFlight + bytes);
                reserved += bytes;
                return true;
            }
        }
    };
    for (;;) {
        const std::uint32_t progress = m_progress.load();
        if (m_stopping.load())
            return false;
        if (fits())
            return true;
        // Made known before the bytes are looked at again, so that either the writer, moving on to
        // this file or releasing one, sees this waiting, or this sees what the writer did.
        std::size_t first = m_firstReserving.load();
        while (index < first && !m_firstReserving.compare_exchange_weak(first, index)) {
        }
        m_waitingForBytes.store(true);
        if (fits())
            return true;
        m_progress.wait(progress);
    }
}

void ReadAhead::settle(std::size_t& reserved, std::size_t held) noexcept {
    if (held > reserved) {
        // A conversion that took more than its room: counted now, though it is past the limit.
        raiseToAtLeast(m_peakBytes, m_bytesInFlight.fetch_add(held - reserved) + held - reserved);
    } else if (held < reserved) {
        m_bytesInFlight.fetch_sub(reserved - held);
        wakeWorkers();
    }
    reserved = held;
}

// As prepare, whatever goes wrong is left to the run in order.
ReadAheadFile ReadAhead::prepareDecoded(std::size_t index, std::size_t& reserved) noexcept {
    ReadAheadFile file;
    const std::string& path = m_paths[index];
    try {
        std::unique_ptr<forms::LineReader> reader = openRegularFile(path);
        // loadWhole holds one byte more than the file, to see it end.
        if (!reader || reader->openedSize() > m_limits.largestFile ||
            !reserve(index, static_cast<std::size_t>(reader->openedSize()) + 1, reserved) ||
            !reader->loadWhole(m_limits.largestFile)) {
            settle(reserved, 0);
            return file;
        }
        const std::string_view bytes = reader->firstBytes();
        if (m_decoding->reading.utf8 || !forms::isReadAsStored(bytes)) {
            const forms::DescriptionScan scan = forms::scanDescription(bytes);
            if (!reserve(index, conversionRoom(bytes, scan, m_decoding->reading) + kDecodingSlack,
                         reserved)) {
                settle(reserved, 0);
                return file;
            }
            forms::DecodedForm form =
                forms::decodeForm(path, bytes, scan, m_decoding->reading, *m_decoding->folders);
            // Forms all of ASCII up to their end line (most of them) are read from the bytes read,
            // which are their lines; the bytes are kept too while the lines after it are still to
            // be decoded, should a scan read them.
            std::size_t lines = static_cast<std::size_t>(reader->openedSize()) + 1;
            if (form.undecodedFrom) {
                if (!form.bytesAreLines)
                    lines += form.lines.capacity();
                reader->serveDecoded(*form.undecodedFrom,
                                     form.bytesAreLines ? std::nullopt
                                                        : std::optional<std::string>(std::move(form.lines)),
                                     form.textsEncoding);
            } else if (!form.bytesAreLines) {
                reader.reset();
                lines = form.lines.capacity();
                reader = std::make_unique<forms::LineReader>(path, std::move(form.lines));
            }
            const std::size_t held = lines + form.announcement.capacity() + form.textsEncoding.capacity();
            file.announcement = std::move(form.announcement);
            file.textsEncoding = std::move(form.textsEncoding);
            settle(reserved, held);
            if (m_decoding->scanAlone) {
                file.reader = std::move(reader);
                scanOnItsOwn(file, *m_decoding, scan.description.size());
                // As the run in order reads a decoded form, from memory: no file to compare.
                file.identity = base::FileIdentity();
                const std::size_t records =
                    file.alone ? file.alone->records.capacity() + file.alone->firstOwnTilde.capacity() : 0;
                settle(reserved, held - (file.reader ? 0 : lines) + records);
                return file;
            }
        }
        file.reader = std::move(reader);
    } catch (...) {
        // An error in the file, or a lack of memory: the run in order meets it again.
        file = ReadAheadFile();
        settle(reserved, 0);
    }
    return file;
}

// Whatever goes wrong here is left to the scan in order, which meets it again where the run
// without workers would and reports it the same way. Nothing leaves it, so that every file the
// writer waits for becomes ready.
ReadAheadFile ReadAhead::prepare(const std::string& path, forms::ReadBuffer& buffer) noexcept {
    ReadAheadFile file;
    try {
        std::unique_ptr<forms::LineReader> reader = openRegularFile(path);
        // A form stored as UTF-16 is decoded, which the writer does in order.
        if (!reader || !reader->readInto(buffer, m_limits.largestFile) ||
            !forms::isReadAsStored(reader->firstBytes()))
            return file;
        // The scan stops at the form's end line, so the code after it is never read. Nothing after
        // that line can change the records, a status or an error: the run in order stops there too.
        if (auto scan = scanAlone(*reader, RecordFormat::Tilde, {})) {
            file.identity = reader->identity();
            if (mayBeMadeAgain(*scan))
                file.reader = reader->copyOfLinesRead();
            file.alone = std::move(scan);
        }
    } catch (...) {
        // An error in the file, or a lack of memory: the scan in order meets it again.
        file.alone.reset();
        file.reader.reset();
    }
    return file;
}

} // namespace zelnor::listing
