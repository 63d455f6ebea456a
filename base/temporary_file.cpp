#include "base/temporary_file.h"

#include "base/run_error.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace zelnor::base {

namespace {

constexpr std::string_view kNamePrefix = ".zelnor-";
constexpr std::string_view kNameLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kNameLength = 8;
constexpr int kAttempts = 100;

// The temporary files not yet committed, where a signal handler can find them: plain character
// arrays behind lock-free flags, since a handler may neither allocate nor take a lock.
constexpr std::size_t kPathCapacity = 4096;
struct Slot {
    std::atomic<bool> claimed{false};
    std::atomic<bool> ready{false};
    std::array<char, kPathCapacity> path{};
};
static_assert(std::atomic<bool>::is_always_lock_free);
std::array<Slot, 8> g_slots;

int registerPath(const std::string& path) noexcept {
    if (path.size() >= kPathCapacity)
        return -1;
    for (std::size_t index = 0; index < g_slots.size(); ++index) {
        bool expected = false;
        if (g_slots[index].claimed.compare_exchange_strong(expected, true)) {
            std::memcpy(g_slots[index].path.data(), path.c_str(), path.size() + 1);
            g_slots[index].ready.store(true);
            return static_cast<int>(index);
        }
    }
    return -1; // more saves at once than slots: only the signal cleanup misses this one
}

void unregisterPath(int slot) noexcept {
    if (slot < 0)
        return;
    g_slots[static_cast<std::size_t>(slot)].ready.store(false);
    g_slots[static_cast<std::size_t>(slot)].claimed.store(false);
}

// Holds back every signal for its lifetime, so that a handler never sees a file created but not
// yet registered, or renamed but still registered.
class SignalsHeld {
public:
    SignalsHeld() noexcept {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &m_previous);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &m_previous, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t m_previous{};
};

std::string temporaryName(std::random_device& device) {
    std::string name(kNamePrefix);
    std::uniform_int_distribution<std::size_t> letter(0, kNameLetters.size() - 1);
    for (int i = 0; i < kNameLength; ++i)
        name += kNameLetters[letter(device)];
    return name;
}

[[noreturn]] void throwSystemError(int systemError) {
    throw fileError(systemError != 0 ? systemError : EIO, true);
}

} // namespace

TemporaryFile::TemporaryFile(const std::string& folder, mode_t mode) {
    std::string prefix = folder;
    if (!prefix.empty() && prefix.back() != '/')
        prefix += '/';
    std::random_device device;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::string candidate = prefix + temporaryName(device);
        SignalsHeld held;
        const int descriptor =
            ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (descriptor < 0) {
            if (errno == EEXIST)
                continue;
            throwSystemError(errno);
        }
        m_descriptor = descriptor;
        m_path = std::move(candidate);
        m_slot = registerPath(m_path);
        return;
    }
    throwSystemError(EEXIST);
}

TemporaryFile::~TemporaryFile() {
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    if (!m_path.empty()) {
        SignalsHeld held;
        ::unlink(m_path.c_str()); // the save already failed; its own error is the one reported
        unregisterPath(m_slot);
    }
}

void TemporaryFile::commit(const std::string& target, const FileOwnership* ownership) {
    if (ownership != nullptr) {
        // Only root may give a file away, and only to a group of our own otherwise: where the
        // system refuses, the file stays ours.
        if (::fchown(m_descriptor, ownership->owner, ownership->group) != 0)
            (void)::fchown(m_descriptor, static_cast<uid_t>(-1), ownership->group);
        if (::fchmod(m_descriptor, ownership->mode & 07777) != 0)
            throwSystemError(errno);
    }
    // The bytes must be on the disk before the rename makes them the target, or a crash could leave
    // a complete-looking name over an incomplete file.
    if (::fsync(m_descriptor) != 0)
        throwSystemError(errno);
    const int descriptor = m_descriptor;
    m_descriptor = -1;
    if (::close(descriptor) != 0)
        throwSystemError(errno);
    SignalsHeld held;
    if (::rename(m_path.c_str(), target.c_str()) != 0)
        throwSystemError(errno);
    unregisterPath(m_slot);
    m_slot = -1;
    m_path.clear();
}

void removeTemporaryFilesNow() noexcept {
    for (auto& slot : g_slots)
        if (slot.ready.load())
            ::unlink(slot.path.data());
}

} // namespace zelnor::base
