// A lack of memory in the read-ahead's workers ends the listing as it ends the listing in order:
// never the program.
#include "listing/make_text_list.h"
#include "tests/support/failing_allocations.h"
#include "tests/support/recording_feedback.h"
#include "tests/support/temporary_folder.h"

#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace {

using namespace zelnor::listing;
using zelnor::test::FailingAllocations;
using zelnor::test::readFile;
using zelnor::test::RecordingFeedback;
using zelnor::test::TemporaryFolder;

std::string describeRun(const TemporaryFolder& folder, unsigned jobs, bool utf8) {
    TextListState state;
    RecordingFeedback feedback;
    zelnor::forms::FormReading reading;
    reading.utf8 = utf8;
    const TextListInputs inputs{folder / "forms", folder / "out.txt", true, reading, jobs};
    const TextListResult result = MakeTextList(inputs, state, feedback);
    std::string text = "finished=" + std::to_string(result.finished) +
                       " total=" + std::to_string(result.total) + " error=" + result.error.value_or("-") +
                       "\n";
    for (const auto& status : feedback.statuses)
        text += "status " + status + "\n";
    for (const auto& message : feedback.messages)
        text += "message " + message + "\n";
    return text + readFile(folder / "out.txt");
}

std::string labels(const std::string& form, int count) {
    std::string text = "Begin VB.Form " + form + "\r\n";
    for (int label = 0; label < count; ++label)
        text +=
            "   Begin VB.Label L" + std::to_string(label) + "\r\n      Caption = \"a label\"\r\n   End\r\n";
    return text + "End\r\n";
}

TEST(ReadAheadMemory, ALackOfMemoryEndsTheRunAsInOrder) {
    TemporaryFolder folder;
    // One folder a file, so that the walk's order is the folders' order whatever it is.
    for (int file = 0; file < 12; ++file)
        folder.write("forms/" + std::to_string(file) + "/F.frm",
                     labels("frm" + std::to_string(file), file == 6 ? 2000 : 3));
    struct Case {
        const char* name;
        std::size_t from;
        std::size_t below;
        bool workersOnly;
        bool finished;
    };
    // The large form is about 90 KB: read whole by a worker, in pieces of 64 KiB in order. The
    // output's buffer (256 KiB) is allocated before anything fails.
    const Case cases[] = {
        {"no allocation succeeds on a worker: the listing in order reads every form", 1,
         std::numeric_limits<std::size_t>::max(), true, true},
        {"the large form's buffer cannot be allocated on any thread: error 7 at that form", 32 * 1024,
         128 * 1024, false, false},
    };
    // The UTF-8 listing's workers decode too, with their memory counted in the window.
    for (const auto& c : cases)
        for (const bool utf8 : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (utf8 ? ", --utf8" : ""));
            const std::string inOrder = describeRun(folder, 1, utf8);
            std::string failing;
            std::string withWorkers;
            {
                const FailingAllocations failures(c.from, c.below, c.workersOnly);
                failing = describeRun(folder, 1, utf8);
                withWorkers = describeRun(folder, 4, utf8);
            }
            EXPECT_EQ(withWorkers, failing);
            if (c.finished) {
                EXPECT_EQ(withWorkers, inOrder);
            } else {
                EXPECT_NE(withWorkers.find("finished=0"), std::string::npos) << withWorkers.substr(0, 300);
                EXPECT_NE(withWorkers.find("Error 7"), std::string::npos) << withWorkers.substr(0, 300);
            }
        }
}

} // namespace
