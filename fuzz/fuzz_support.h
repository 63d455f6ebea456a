#pragma once
// What the fuzz targets share: a scratch folder of their own, in memory where the system has one,
// and a run feedback that keeps nothing.
#include "base/run_feedback.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace zelnor::fuzz {

class SilentFeedback : public base::RunFeedback {
public:
    void setStatus(std::string_view) override {}
    void setBusy(bool) override {}
    void repaint() override {}
    void showMessage(std::string_view) override {}
};

// A folder for this process alone (libFuzzer's workers run side by side), made once and reused by
// every input: under $ZELNOR_FUZZ_SCRATCH when set, else in /dev/shm, which keeps the files in
// memory. It outlives the process, for whoever wants to look at the last input's output.
inline const std::filesystem::path& scratchFolder() {
    static const std::filesystem::path folder = [] {
        std::error_code ignored;
        const char* chosen = std::getenv("ZELNOR_FUZZ_SCRATCH");
        std::filesystem::path base = chosen ? std::filesystem::path(chosen)
                                     : std::filesystem::is_directory("/dev/shm", ignored)
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
        auto path = base / ("zelnor-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

// The targets' own checks are left out of the coverage the fuzzer steers by: it should explore the
// code under test, not the checker.
#define ZELNOR_FUZZ_NOT_TRACED __attribute__((no_sanitize("coverage")))

// Writes `bytes` into `path`; a fuzz target cannot go on without its input file.
ZELNOR_FUZZ_NOT_TRACED inline void writeFileOrDie(const std::filesystem::path& path,
                                                  const std::uint8_t* bytes, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    out.close();
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::abort();
    }
}

ZELNOR_FUZZ_NOT_TRACED inline std::string readFileOrDie(const std::filesystem::path& path) {
    std::string bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file) {
        char buffer[65536];
        std::size_t count;
        while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            bytes.append(buffer, count);
        const bool failed = std::ferror(file) != 0;
        if (std::fclose(file) == 0 && !failed)
            return bytes;
    }
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    std::abort();
}

// Ends the process with a message when a property the target checks does not hold.
#define ZELNOR_FUZZ_CHECK(condition, what)                                                                   \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "check failed: %s (%s:%d)\n", what, __FILE__, __LINE__);                    \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)

} // namespace zelnor::fuzz
