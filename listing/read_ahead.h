#pragma once
// Worker threads that read and scan the form files of a text listing run ahead of the thread that
// writes their records, within a bounded window of files and bytes.
#include "base/line_reader.h"
#include "listing/text_list_scanner.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace zelnor::listing {

// What a worker made of one form file.
struct ReadAheadFile {
    // The file's bytes, when a worker could read it whole; null when it must be opened in order
    // (it could not be opened or read, or it is larger than a worker reads).
    std::unique_ptr<base::LineReader> reader;
    // The scan of the file on its own, when its records depend on nothing it inherits but what
    // TextListScanner::takeAlone accounts for, and it read to its end line without an error.
    std::optional<AloneScan> alone;
};

struct ReadAheadLimits {
    std::size_t files = 64;             // files read and not yet written, at most
    std::size_t bytes = 32u << 20;      // their bytes and records, beyond which no further file is begun
    std::size_t largestFile = 4u << 20; // files larger than this are read in order instead
};

class ReadAhead {
public:
    // Starts `workers` threads on the files in `paths` (in listing order), which must stay as they
    // are while it lives. When no thread can be started, threads() is 0 and the caller reads in
    // order.
    ReadAhead(std::span<const std::string> paths, unsigned workers, ReadAheadLimits limits);
    // Stops the workers (each finishes the file in hand) and waits for them.
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    std::size_t threads() const noexcept { return m_threads.size(); }

    // The next file in listing order, once a worker has made it ready. Taking a file lets the
    // workers go on to one more.
    ReadAheadFile take();

    // The most bytes of files held at once during the run.
    std::size_t peakBytes() const;

private:
    void work();
    bool mayClaim() const noexcept;
    ReadAheadFile prepare(const std::string& path) noexcept;

    const std::span<const std::string> m_paths;
    const ReadAheadLimits m_limits;
    mutable std::mutex m_mutex;
    std::condition_variable m_workerWake;
    std::condition_variable m_readyWake;
    std::vector<std::optional<ReadAheadFile>> m_ready; // by index in m_paths
    std::vector<std::size_t> m_sizes;                  // bytes held for each file in flight
    std::size_t m_nextToClaim = 0;
    std::size_t m_nextToTake = 0;
    std::size_t m_bytesInFlight = 0;
    std::size_t m_peakBytes = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

} // namespace zelnor::listing
