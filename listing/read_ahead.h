#pragma once
// Worker threads that read and scan the form files of a text listing run ahead of the thread that
// writes their records, within a bounded window of files and bytes.
#include "forms/form_source.h"
#include "forms/line_reader.h"
#include "listing/record_formats.h"
#include "listing/text_list_scanner.h"

#include <array>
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
    // With `alone`, when it may not be taken (its first own record comes from a block end): the
    // lines its scan read, to be scanned again in order. Null without `alone`: the file is opened
    // in order (it could not be opened or read, its scan alone depends on the files before it, or
    // it is larger than a worker reads).
    std::unique_ptr<forms::LineReader> reader;
    // The scan of the file on its own, when its records depend on nothing it inherits but what
    // TextListScanner::takeAlone accounts for, and it read to its end line without an error.
    std::optional<AloneScan> alone;
    // With `alone`: the file that was read.
    base::FileIdentity identity;
    // A form a worker decoded (ReadAheadDecoding): `reader` serves its decoded lines, which the
    // writer scans itself unless `alone` holds their scan; these say what FormOpener would have
    // said of it.
    std::optional<std::string> announcement;
    std::optional<std::string> textsEncoding;
};

// How the workers read forms for a listing that does not write every form as the bytes it stores
// (the UTF-8 listing, the record formats, the texts of .frx files): each read whole and, unless it
// is written as stored, its code page decided and its lines decoded, as FormOpener::open would. The
// writer scans them where it resolves .frx texts (whose warnings it shows in order, as it opens the
// .frx files); otherwise the worker scans them too (scanAlone), into records of the listing's
// format.
// A worker counts what it is about to hold in the window's bytes before it allocates it: the file,
// and room for its conversion (at most kDecodingRoom bytes for each of the file's, none for a file
// all of ASCII in a page that keeps ASCII, and kDecodingSlack for the converters' own buffers),
// which it gives back down to what the decoded lines hold once they are made. Left out: the first read buffer
// of the file it opens (at most 64 KiB, before its size is known), and the folder evidence, which one thread
// at a time reads.
struct ReadAheadDecoding {
    forms::FormReading reading;
    // Shared with the writer's FormOpener, so that each folder's evidence is read once.
    forms::FolderDetections* folders = nullptr;
    // No text comes from a .frx file: a worker scans each decoded form on its own too
    // (ReadAheadFile::alone), as it scans forms read as stored, and writes its records in `format`,
    // naming their form files below `folderPrefix` as the listing's output does (recordFileName).
    bool scanAlone = false;
    RecordFormat format = RecordFormat::Tilde;
    std::string folderPrefix{};
};

inline constexpr std::size_t kDecodingRoom = 3;
inline constexpr std::size_t kDecodingSlack = 4096;

struct ReadAheadLimits {
    // Files begun and not yet released, at most: those made ready, those being made, and the one
    // the writer holds. Also the number of slots kept, whatever the number of files. A file in
    // flight holds its records only, so the workers can go on a good way while the writer is still
    // emptying a large output file, which takes several milliseconds.
    std::size_t files = 512;
    // Their bytes and records, beyond which no further file is begun. With a worker a core it keeps
    // the run within its memory goal, and it still holds several files a worker of the largest forms.
    std::size_t bytes = 16u << 20;
    std::size_t largestFile = 4u << 20; // files larger than this are read in order instead
};

// The window of a decoded listing. Its files take up to four times their bytes while they are
// converted, and a worker converts far more slowly than the writer scans, so that half the bytes
// keep the workers as busy: on the real-shaped tree (4,000 forms) no slower than 16 MB, and 45 MB
// of peak memory instead of 61 MB.
inline constexpr ReadAheadLimits kDecodingLimits{256, 8u << 20, 4u << 20};

// The paths a read-ahead reads, in listing order: given all at once, or added one by one while the
// workers go on (by a walk still finding them, so that the workers need not wait for its end). The
// paths are the caller's, which must stay where they are while this lives; the workers read them
// without a lock while the one thread that adds them adds more.
class ReadAheadPaths {
public:
    // All the paths, complete; they must stay as they are while this lives.
    explicit ReadAheadPaths(std::span<const std::string> all) noexcept;
    // None yet: add() them, then close().
    ReadAheadPaths() = default;
    ReadAheadPaths(const ReadAheadPaths&) = delete;
    ReadAheadPaths& operator=(const ReadAheadPaths&) = delete;

    // How many there are so far.
    std::size_t size() const noexcept { return m_size.load(); }
    // Whether size() is the last count.
    bool complete() const noexcept { return m_complete.load(); }
    // Path `index`, below size().
    const std::string& operator[](std::size_t index) const noexcept;

    // Error 6 past kMostAdded paths.
    void add(const std::string& path);
    void close() noexcept { m_complete.store(true); }

    static constexpr std::size_t kChunk = 1024;
    static constexpr std::size_t kMostAdded = 64 * kChunk; // twice a walk's most

private:
    std::span<const std::string> m_all;
    // Added paths, in chunks that never move once made.
    std::array<std::unique_ptr<const std::string*[]>, kMostAdded / kChunk> m_chunks;
    std::atomic<std::size_t> m_size{0};
    std::atomic<bool> m_complete{false};
};

class ReadAhead {
public:
    // Starts `workers` threads on the files in `paths` (in listing order), which must stay as they
    // are while it lives. When no thread can be started, threads() is 0 and the caller reads in
    // order. Error 5 for a window of no files or no bytes (nothing could ever be read ahead in it),
    // error 7 when its slots cannot be allocated; no thread is left running then. With `decoding`,
    // the forms are read as it says.
    ReadAhead(std::span<const std::string> paths, unsigned workers, ReadAheadLimits limits,
              std::optional<ReadAheadDecoding> decoding = std::nullopt);
    // The same for paths still to come: the workers begin each as soon as it is added (addPath),
    // and end once endOfPaths() was called and every path is read. One thread adds them.
    ReadAhead(unsigned workers, ReadAheadLimits limits,
              std::optional<ReadAheadDecoding> decoding = std::nullopt);
    // Stops the workers (each finishes the file in hand) and waits for them.
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    std::size_t threads() const noexcept { return m_threads.size(); }

    // The next path of paths still to come (error 6 past ReadAheadPaths::kMostAdded), which must stay
    // where it is while this lives, and the end of them.
    void addPath(const std::string& path);
    void endOfPaths() noexcept;

    // The next file in listing order, once a worker has made it ready; the writer may take what it
    // holds. It stays valid until the next call, which releases it: its memory is freed, and its
    // slot and its share of the window go to a file further on. Called by one thread only, at most
    // once for each path.
    ReadAheadFile& take();

    // The most bytes of files and their records held at once during the run: those made ready and
    // the one the writer holds. Each worker may begin one file while the bytes are still below the
    // limit, so this can pass it by one file a worker. With decoding, what the workers hold while
    // they read and convert counts too, and only the file the writer holds and the one it waits for
    // take it past the limit.
    std::size_t peakBytes() const noexcept { return m_peakBytes.load(); }
    // The most files begun and not yet released at once during the run; never more than the limit.
    std::size_t peakFiles() const noexcept { return m_peakFiles.load(); }

private:
    // One place in the ring of files in flight, used by file `index` for index modulo its size. A
    // worker that claimed it fills `file` and `size`, then sets `ready`; the writer reads them only
    // once it sees `ready`, and empties the slot when it releases the file.
    struct Slot {
        std::atomic<std::uint32_t> ready{0};
        std::size_t size = 0;
        ReadAheadFile file;
    };

    void startWorkers(unsigned workers);
    void work() noexcept;
    // Asks the system for the first bytes of the files up to `ahead` files past `index` (just
    // claimed) that no worker has begun, so that they are on their way from the disk while the
    // workers read and scan the files in hand.
    void hintFilesAfter(std::size_t index, std::size_t ahead) noexcept;
    // The index of the next file a worker may begin, claimed for it; nothing once the run has no
    // more files or is stopping.
    std::optional<std::size_t> claim() noexcept;
    // Reads and scans one file, its bytes read into the worker's `buffer`.
    ReadAheadFile prepare(const std::string& path, forms::ReadBuffer& buffer) noexcept;
    // A form of a decoded listing, its memory counted in `reserved` (added to the bytes in flight)
    // before it is allocated. Nothing when the run stops while it waits for room.
    ReadAheadFile prepareDecoded(std::size_t index, std::size_t& reserved) noexcept;
    // Adds `bytes` more for file `index` to the bytes in flight, and to `reserved`, once they fit the
    // limit (at once for the file the writer waits for, which must go on whatever it needs); false
    // when the run stops first.
    bool reserve(std::size_t index, std::size_t bytes, std::size_t& reserved) noexcept;
    // Makes `reserved` what is held now, `held`, giving the rest back to the window.
    void settle(std::size_t& reserved, std::size_t held) noexcept;
    // Wakes the waiting workers when the window has room enough to be worth their waking, or when
    // the file the writer wants next has not been begun.
    void wakeWorkers() noexcept;

    ReadAheadPaths m_paths;
    const ReadAheadLimits m_limits;
    const std::optional<ReadAheadDecoding> m_decoding;
    const std::size_t m_ringSize;
    std::unique_ptr<Slot[]> m_slots;
    // The workers claim and the writer takes without a lock; they wait on m_progress, a count that
    // moves whenever a file is released that may let a waiting worker go on, or the run stops.
    std::atomic<std::size_t> m_nextToClaim{0};
    // How many files past the one just claimed are hinted: about one more a worker.
    std::size_t m_hintedAhead = 0;
    // Files before this one have been hinted (hintFilesAfter) or claimed.
    std::atomic<std::size_t> m_nextToHint{0};
    // The file the writer takes (or waits for) next; it always fits the window's bytes.
    std::atomic<std::size_t> m_nextToTake{0};
    // Every file before this one has been released.
    std::atomic<std::size_t> m_released{0};
    std::atomic<std::size_t> m_bytesInFlight{0};
    std::atomic<std::size_t> m_peakBytes{0};
    std::atomic<std::size_t> m_peakFiles{0};
    std::atomic<std::uint32_t> m_progress{0};
    // What a worker found full when it last began to wait, until the workers are woken.
    std::atomic<bool> m_waitingForFiles{false};
    std::atomic<bool> m_waitingForBytes{false};
    std::atomic<bool> m_waitingForPaths{false};
    // The first file whose worker waits for room to reserve, until the workers are woken: it must
    // be woken at least when the writer comes to wait for it.
    std::atomic<std::size_t> m_firstReserving{SIZE_MAX};
    std::atomic<bool> m_stopping{false};
    std::vector<std::thread> m_threads;
};

} // namespace zelnor::listing
