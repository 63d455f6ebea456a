#include "workbook/gap_buffer.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace zelnor::workbook {
namespace {

// Random insertions, growth, shrinking and writes, mostly near the last insertion as the heading
// repetition makes them, side by side with a vector: the two hold the same elements throughout.
// Elements that own memory show an element moved from and left in the gap but read as one.
TEST(GapBuffer, HoldsWhatAVectorHoldsThroughEveryChange) {
    std::mt19937 random(1223);
    for (int round = 0; round < 20; ++round) {
        GapBuffer<std::string> buffer;
        std::vector<std::string> expected;
        std::size_t last = 0;
        for (int step = 0; step < 3000; ++step) {
            const auto choice = random() % 10;
            if (choice < 5) {
                const std::size_t at = random() % 4 == 0 ? random() % (expected.size() + 1)
                                                         : std::min(expected.size(), last + random() % 40);
                const std::string value = "inserted " + std::to_string(step);
                buffer.insert(at, value);
                expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at), value);
                last = at + 1;
            } else if (choice < 7) {
                const std::size_t size = expected.size() + random() % 50;
                buffer.resize(size);
                expected.resize(size);
            } else if (choice < 8 && !expected.empty()) {
                const std::size_t size = random() % expected.size();
                buffer.resize(size);
                expected.resize(size);
                last = std::min(last, size);
            } else if (choice < 9 && !expected.empty()) {
                buffer.pop_back();
                expected.pop_back();
                last = std::min(last, expected.size());
            } else if (!expected.empty()) {
                const std::size_t at = random() % expected.size();
                buffer[at] = "written " + std::to_string(step);
                expected[at] = buffer[at];
            }
            ASSERT_EQ(buffer.size(), expected.size()) << "round " << round << ", step " << step;
            ASSERT_EQ(buffer.empty(), expected.empty());
            if (!expected.empty()) {
                ASSERT_EQ(buffer.back(), expected.back());
            }
            if (step % 50 == 0 || step == 2999) {
                for (std::size_t i = 0; i < expected.size(); ++i)
                    ASSERT_EQ(buffer[i], expected[i])
                        << "round " << round << ", step " << step << ", at " << i;
            }
        }
    }
}

} // namespace
} // namespace zelnor::workbook
