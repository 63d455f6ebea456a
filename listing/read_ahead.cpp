#include "listing/read_ahead.h"

#include "listing/form_source.h"

#include <algorithm>
#include <exception>
#include <sys/stat.h>
#include <system_error>
#include <utility>

namespace zelnor::listing {

namespace {

// Keeps the records of a scan alone, and which of them is the scan's own first.
class AloneRecords : public RecordSink {
public:
    explicit AloneRecords(AloneScan& scan) : m_scan(scan) {}
    void writeRecord(std::string_view record, RecordOrigin origin) override {
        if (origin != RecordOrigin::Column && !m_scan.firstOwnRecord) {
            m_scan.firstOwnRecord = m_scan.records.size();
            m_scan.firstOwnOrigin = origin;
        }
        m_scan.records.append(record);
        m_scan.records.push_back('\n');
    }

private:
    AloneScan& m_scan;
};

} // namespace

ReadAhead::ReadAhead(std::span<const std::string> paths, unsigned workers, ReadAheadLimits limits)
    : m_paths(paths), m_limits(limits), m_ready(paths.size()), m_sizes(paths.size()) {
    workers = static_cast<unsigned>(std::min<std::size_t>(workers, paths.size()));
    try {
        for (unsigned worker = 0; worker < workers; ++worker)
            m_threads.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
        // Fewer threads than asked for still do the work; none leaves it to the caller.
    }
}

ReadAhead::~ReadAhead() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_workerWake.notify_all();
    for (auto& thread : m_threads)
        thread.join();
}

std::size_t ReadAhead::peakBytes() const {
    std::lock_guard lock(m_mutex);
    return m_peakBytes;
}

ReadAheadFile ReadAhead::take() {
    std::unique_lock lock(m_mutex);
    const std::size_t index = m_nextToTake;
    m_readyWake.wait(lock, [&] { return m_ready[index].has_value(); });
    ReadAheadFile file = std::move(*m_ready[index]);
    m_ready[index].reset();
    m_bytesInFlight -= m_sizes[index];
    ++m_nextToTake;
    // The workers are woken once the window is half empty, not for every file taken: a wake is a
    // system call, and most of the files in flight are still there to write. One worker is enough;
    // it wakes the next while more files fit.
    const bool wake = m_nextToClaim - m_nextToTake <= m_limits.files / 2;
    lock.unlock();
    if (wake)
        m_workerWake.notify_one();
    return file;
}

// The next file fits the window. The file the writer waits for always does, whatever the bytes in
// flight, so that the run goes on.
bool ReadAhead::mayClaim() const noexcept {
    return m_nextToClaim < m_paths.size() && m_nextToClaim < m_nextToTake + m_limits.files &&
           (m_bytesInFlight < m_limits.bytes || m_nextToClaim == m_nextToTake);
}

void ReadAhead::work() {
    for (;;) {
        std::size_t index = 0;
        {
            std::unique_lock lock(m_mutex);
            m_workerWake.wait(lock,
                              [&] { return m_stopping || m_nextToClaim >= m_paths.size() || mayClaim(); });
            if (m_stopping || m_nextToClaim >= m_paths.size())
                return;
            index = m_nextToClaim++;
            if (mayClaim())
                m_workerWake.notify_one();
        }
        ReadAheadFile file = prepare(m_paths[index]);
        {
            std::lock_guard lock(m_mutex);
            m_sizes[index] = file.reader ? file.reader->loadedSize() : 0;
            if (file.alone)
                m_sizes[index] += file.alone->records.size();
            m_bytesInFlight += m_sizes[index];
            m_peakBytes = std::max(m_peakBytes, m_bytesInFlight);
            m_ready[index] = std::move(file);
            // The writer waits for the next file in order only.
            if (index != m_nextToTake)
                continue;
        }
        m_readyWake.notify_one();
    }
}

// Whatever goes wrong here is left to the scan in order, which meets it again where the run
// without workers would and reports it the same way. Nothing leaves it, so that every file the
// writer waits for becomes ready.
ReadAheadFile ReadAhead::prepare(const std::string& path) noexcept {
    ReadAheadFile file;
    try {
        // Only regular files are opened here: opening a pipe or a device can wait, or have effects,
        // and the run in order might never have come to it.
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            return file;
        auto reader = std::make_unique<base::LineReader>(path);
        // A form stored as UTF-16 is decoded, which the writer does in order.
        if (!reader->loadWhole(m_limits.largestFile) || !isReadAsStored(reader->firstBytes()))
            return file;
        file.reader = std::move(reader);
        AloneScan scan;
        AloneRecords records(scan);
        TextListScanner scanner(scan.controlCount, records, true);
        scanner.scanFormFile(*file.reader);
        if (!scanner.inherits()) {
            scan.blockStartSeen = scanner.blockStartSeen();
            scan.endState = scanner.state();
            file.alone = std::move(scan);
        }
    } catch (...) {
        // An error in the file, or a lack of memory: the scan in order meets it again.
    }
    if (file.reader)
        file.reader->restart();
    return file;
}

} // namespace zelnor::listing
