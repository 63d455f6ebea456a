#pragma once
// Worker threads that read and scan the form files of a text listing run ahead of the thread that
// writes their records, within a bounded window of files and bytes.
#include "forms/line_reader.h"
#include "listing/text_list_scanner.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace zelnor::listing {

// What a worker made of one form file.
struct ReadAheadFile {
    // The file's bytes, when a worker could read it whole and they may still be needed: without
    // `alone`, or when `alone` may not be taken (its first own record comes from a block end). Null
    // without `alone` when the file must be opened in order (it could not be opened or read, or it
    // is larger than a worker reads).
    std::unique_ptr<forms::LineReader> reader;
    // The scan of the file on its own, when its records depend on nothing it inherits but what
    // TextListScanner::takeAlone accounts for, and it read to its end line without an error.
    std::optional<AloneScan> alone;
    // With `alone`: the file that was read.
    base::FileIdentity identity;
};

struct ReadAheadLimits {
    std::size_t files = 1024;           // files read and not yet written, at most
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

    // The next file in listing order, once a worker has made it ready; the writer may take what it
    // holds. It stays valid until the next call, and is then cleared by the worker that made it (on
    // the worker's thread, which frees what it allocated). Taking a file lets the workers go on to
    // one more. Called by one thread only.
    ReadAheadFile& take();

    // The most bytes of files and their records made ready and not yet taken at once during the
    // run: what the window bounds. Files already taken are left out, although each stays in memory
    // until the worker that made it clears it, when that worker next claims a file after the writer
    // has taken the one after it (or when the read-ahead ends); so what is held can pass this figure
    // by the files taken since each worker last claimed.
    std::size_t peakBytes() const noexcept { return m_peakBytes.load(); }
    // The most files begun and not yet taken at once during the run.
    std::size_t peakFiles() const noexcept { return m_peakFiles.load(); }

private:
    // One file of the run. A worker that claimed it fills `file` and `size`, then sets `ready`;
    // the writer reads them only once it sees `ready`.
    struct Slot {
        std::atomic<std::uint32_t> ready{0};
        std::size_t size = 0;
        ReadAheadFile file;
    };

    void work();
    // The index of the next file a worker may begin, claimed for it; nothing once the run has no
    // more files or is stopping.
    std::optional<std::size_t> claim();
    ReadAheadFile prepare(const std::string& path) noexcept;

    const std::span<const std::string> m_paths;
    const ReadAheadLimits m_limits;
    std::unique_ptr<Slot[]> m_slots;
    // The workers claim and the writer takes without a lock; they wait on m_progress, a count that
    // moves whenever a file is taken that may let a waiting worker go on, or the run stops.
    std::atomic<std::size_t> m_nextToClaim{0};
    std::atomic<std::size_t> m_nextToTake{0};
    std::atomic<std::size_t> m_bytesInFlight{0};
    std::atomic<std::size_t> m_peakBytes{0};
    std::atomic<std::size_t> m_peakFiles{0};
    std::atomic<std::uint32_t> m_progress{0};
    std::atomic<bool> m_stopping{false};
    std::vector<std::thread> m_threads;
};

} // namespace zelnor::listing
