#pragma once
// An output file that holds a run at its start: a file under this process's read lease, which a
// run cannot open for writing until the lease is let go. The run stays busy, at a known point (its
// output's open, before the walk), until release(); the system would break the lease by itself only
// after /proc/sys/fs/lease-break-time (45 s by default).
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace zelnor::test {

class HeldOutput {
public:
    explicit HeldOutput(std::string path) : m_path(std::move(path)) {
        // The lease's holder is told of the run's open by SIGIO, whose default action ends the
        // process; the test needs no word, as it lets go when it decides to.
        std::signal(SIGIO, SIG_IGN);
        std::ofstream(m_path).flush();
        m_lease = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (m_lease < 0 || ::fcntl(m_lease, F_SETLEASE, F_RDLCK) != 0)
            throw std::runtime_error("cannot take a lease on " + m_path);
    }
    ~HeldOutput() { release(); }
    HeldOutput(const HeldOutput&) = delete;
    HeldOutput& operator=(const HeldOutput&) = delete;

    const std::string& path() const noexcept { return m_path; }

    // Lets the run open the file.
    void release() {
        if (m_lease < 0)
            return;
        ::fcntl(m_lease, F_SETLEASE, F_UNLCK);
        ::close(m_lease);
        m_lease = -1;
    }

    // All the run wrote, once it has ended.
    std::string written() {
        release();
        std::ifstream file(m_path, std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        return bytes.str();
    }

private:
    std::string m_path;
    int m_lease = -1;
};

} // namespace zelnor::test
