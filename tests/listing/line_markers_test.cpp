#include "listing/line_markers.h"

#include <array>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using namespace zelnor::listing;

namespace {

// Both sifting paths against the plain rule, with the line in a buffer of its own so that a read
// past its end is the sanitizer's to see.
void expectBothAgree(const std::string& line) {
    const std::vector<char> own(line.begin(), line.end());
    const std::string_view view(own.data(), own.size());
    const unsigned expected = markersByPlainRule(view);
    ASSERT_EQ(markersOf(view), expected) << '"' << line << '"';
    ASSERT_EQ(markersOfByWords(view), expected) << '"' << line << '"';
}

} // namespace

TEST(LineMarkers, TheRuleOnTypicalAndAwkwardLines) {
    const std::pair<std::string, unsigned> cases[] = {
        {"", 0},
        {"End", 0},
        {"   End", 0},
        {"   End ", kBlockEnd},
        {"Begin VB.Form frmMain ", kBlockStart},
        {"   BeginProperty Font", 0},
        {"   begin vb.label x", kBlockStart},
        {"      Caption         =   \"&OK\"", kCaption},
        {"      CaptionPos      =   1", kCaption},
        {"      TabIndex        =   4", 0},
        {"      Index           =   3", kIndex},
        {"      ToolTipText     =   \"Go to the end of the list\"", kToolTip | kBlockEnd},
        {"      MaxCols         =   3", kColumnCount},
        {"      NumberColumns   =   3", kColumnCount},
        {"      Caption = \"Click to begin now\"", kCaption | kBlockStart},
        {" INDEX", kIndex},
        {" INDE", 0},
        {"BEGIN", 0},
        {" end ", kBlockEnd},
        {"xBEGIN  CAPTION", kBlockStart | kCaption},
        {"\xc9 INDEX \xe9", kIndex},
    };
    for (const auto& [line, expected] : cases) {
        EXPECT_EQ(markersByPlainRule(line), expected) << line;
        expectBothAgree(line);
    }
}

// Every marker, in both letter cases and cut short by the line's end, at every offset around the
// blocks the fast paths sift, after fillers that are or are not candidates themselves.
TEST(LineMarkers, EveryMarkerAtEveryOffsetAgreesWithTheRule) {
    const std::array<std::string, 9> markers{"BEGIN ",       " INDEX",   " CAPTION",
                                             " TOOLTIPTEXT", " MAXCOLS", " NUMBERCOLUMNS",
                                             " END ",        " begin ",  " toolTipText"};
    const std::array<std::string, 4> fillers{" ", "x", " e", "b"};
    for (const auto& marker : markers) {
        for (const auto& filler : fillers) {
            for (std::size_t offset = 0; offset < 40; ++offset) {
                std::string prefix;
                while (prefix.size() < offset)
                    prefix += filler;
                prefix.resize(offset);
                for (std::size_t cut = 1; cut <= marker.size(); ++cut) {
                    expectBothAgree(prefix + marker.substr(0, cut));
                    expectBothAgree(prefix + marker.substr(0, cut) + "  z");
                }
            }
        }
    }
}

// Random lines of marker pieces, letters, spaces and bytes above 127, of every length up to 100.
TEST(LineMarkers, RandomLinesAgreeWithTheRule) {
    const std::array<std::string, 24> pieces{" ",
                                             "  ",
                                             "BEGIN ",
                                             "Begin",
                                             " INDEX",
                                             " Index",
                                             " CAPTION",
                                             " caption",
                                             " TOOLTIPTEXT",
                                             " ToolTip",
                                             " MAXCOLS",
                                             " MaxCol",
                                             " NUMBERCOLUMNS",
                                             " Number",
                                             " END ",
                                             " End",
                                             "B",
                                             "e",
                                             "=",
                                             "\"",
                                             "\xc9",
                                             "\xe9",
                                             "\t",
                                             "x"};
    std::mt19937 random(20261223);
    for (int round = 0; round < 200000; ++round) {
        std::string line;
        const std::size_t length = random() % 101;
        while (line.size() < length)
            line += pieces[random() % pieces.size()];
        line.resize(length);
        expectBothAgree(line);
    }
}
