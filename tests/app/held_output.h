#pragma once
// An output file that holds a run at its start: a named pipe, which the run cannot open for writing
// until someone opens it to read. The run stays busy, at a known point, until release().
#include <atomic>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace zelnor::test {

class HeldOutput {
public:
    explicit HeldOutput(std::string path) : m_path(std::move(path)) {
        if (::mkfifo(m_path.c_str(), 0600) != 0)
            throw std::runtime_error("cannot make the pipe " + m_path);
    }
    ~HeldOutput() {
        release();
        // A run that never opened the pipe leaves the reader waiting for a writer: be that writer.
        if (!m_opened) {
            const int unblock = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK);
            if (unblock >= 0)
                ::close(unblock);
        }
        if (m_reader.joinable())
            m_reader.join();
    }
    HeldOutput(const HeldOutput&) = delete;
    HeldOutput& operator=(const HeldOutput&) = delete;

    const std::string& path() const noexcept { return m_path; }

    // Lets the run open the file; what it writes is kept until it closes the file.
    void release() {
        if (m_released.exchange(true))
            return;
        m_reader = std::thread([this] {
            const int pipe = ::open(m_path.c_str(), O_RDONLY);
            m_opened = true;
            if (pipe < 0)
                return;
            char buffer[4096];
            ssize_t count = 0;
            while ((count = ::read(pipe, buffer, sizeof buffer)) > 0)
                m_written.append(buffer, static_cast<std::size_t>(count));
            ::close(pipe);
        });
    }

    // All the run wrote: waits until it has closed the file.
    const std::string& written() {
        release();
        if (m_reader.joinable())
            m_reader.join();
        return m_written;
    }

private:
    std::string m_path;
    std::atomic<bool> m_released{false};
    std::atomic<bool> m_opened{false};
    std::thread m_reader;
    std::string m_written;
};

} // namespace zelnor::test
