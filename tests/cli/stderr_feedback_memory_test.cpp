// The thread that writes the status texts out of memory: the run it serves ends with error 7, the
// texts are still written, and the program goes on.
#include "cli/stderr_feedback.h"
#include "tests/support/error_of.h"
#include "tests/support/failing_allocations.h"
#include "tests/support/temporary_folder.h"

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using zelnor::cli::StatusDisplay;
using zelnor::cli::StderrFeedback;
using zelnor::test::errorOf;
using zelnor::test::FailingAllocations;
using zelnor::test::readFile;
using zelnor::test::TemporaryFolder;

TEST(StderrFeedbackMemory, AFlusherOutOfMemoryEndsTheRunWithError7) {
    TemporaryFolder folder;
    const std::string log = folder / "stderr.txt";
    const int descriptor = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(descriptor, 0);
    {
        StderrFeedback feedback(descriptor, StatusDisplay::Lines);
        int error = 0;
        int progressTexts = 0;
        {
            // Every allocation fails on the thread that writes the texts, none on this one.
            const FailingAllocations failures(1, std::numeric_limits<std::size_t>::max(), true);
            feedback.setStatus("...Busy: first");
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (error == 0 && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                error = errorOf([&] { feedback.setProgressStatus("...Busy: next", {1, 2, "next"}); });
                progressTexts += error == 0 ? 1 : 0;
            }
        }
        EXPECT_EQ(error, 7);
        // Told once: the run's own texts after its error are written.
        EXPECT_EQ(errorOf([&] { feedback.setProgressStatus("...Busy: last", {2, 2, "last"}); }), 0);
        feedback.setStatus("...Stopped by an error");
        const std::string written = readFile(log);
        EXPECT_NE(written.find("...Stopped by an error\n"), std::string::npos)
            << "texts are written at once once the thread has ended";
        std::string expected = "...Busy: first\n";
        for (int text = 0; text < progressTexts; ++text)
            expected += "...Busy: next\n";
        expected += "...Busy: last\n...Stopped by an error\n";
        EXPECT_EQ(written, expected);
    }
    ::close(descriptor);
}

} // namespace
