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

namespace {

// The lines that end in an LF, as the line reader splits them, with the markers the plain rule
// finds in each.
std::vector<SiftedLine> linesByPlainRule(std::string_view bytes) {
    std::vector<SiftedLine> lines;
    for (std::size_t begin = 0, lineFeed; (lineFeed = bytes.find('\n', begin)) != std::string_view::npos;
         begin = lineFeed + 1) {
        std::string_view line = bytes.substr(begin, lineFeed - begin);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        lines.push_back({begin, lineFeed, markersByPlainRule(line)});
    }
    return lines;
}

void expectSifterAgrees(const std::string& bytes, SiftWidth width) {
    const std::vector<char> own(bytes.begin(), bytes.end());
    LineSifter sifter(std::string_view(own.data(), own.size()), width);
    std::size_t count = 0;
    SiftedLine sifted;
    for (const SiftedLine& expected : linesByPlainRule(bytes)) {
        ASSERT_TRUE(sifter.next(sifted)) << "line " << count << " of \"" << bytes << '"';
        ASSERT_EQ(sifted.begin, expected.begin) << '"' << bytes << '"';
        ASSERT_EQ(sifted.lineFeed, expected.lineFeed) << '"' << bytes << '"';
        ASSERT_EQ(sifted.markers, expected.markers) << "line " << count << " of \"" << bytes << '"';
        ++count;
    }
    ASSERT_FALSE(sifter.next(sifted)) << '"' << bytes << '"';
}

// The sifter, at each width it has here, on a buffer of its own, so that a read past the bytes is
// the sanitizer's to see.
void expectSifterAgrees(const std::string& bytes) {
    expectSifterAgrees(bytes, SiftWidth::Sixteen);
    if (LineSifter::widerThanSixteen())
        expectSifterAgrees(bytes, SiftWidth::Widest);
}

} // namespace

TEST(LineSifter, SplitsAtLineFeedsAndLeavesTheBytesAfterTheLast) {
    const char* const cases[] = {
        "",
        "\n",
        "\n\n\r\n",
        "no line end",
        "   Caption = \"x\"\r\n   End\r\n",
        "   Index = 1\n   ToolTipText = \"a\"",
        "a lone CR\r stays in\r\nits line\r",
        "\r\r\n\r",
        "End\r\n\r\n Begin \n",
    };
    for (const std::string bytes : cases)
        expectSifterAgrees(bytes);
}

// Each marker at every offset around the sifter's 64-byte blocks, in lines of every length up to
// 70 that end with CR LF or a lone LF, cut short by a line end, and after and before other lines.
TEST(LineSifter, MarkersAndLineEndsAcrossBlockEdgesAgreeWithTheRule) {
    const std::array<std::string, 8> markers{"BEGIN ",   " index",         " CAPTION", " ToolTipText",
                                             " MAXCOLS", " NumberColumns", " END ",    " e"};
    for (const std::string ending : {"\r\n", "\n"}) {
        for (const auto& marker : markers) {
            for (std::size_t offset = 50; offset < 140; ++offset) {
                std::string before(offset, ' ');
                for (std::size_t k = 0; k < offset; k += 9)
                    before[k] = 'x';
                for (std::size_t cut = 1; cut <= marker.size(); ++cut) {
                    const std::string piece = marker.substr(0, cut);
                    expectSifterAgrees(before + piece + ending + "  z" + ending);
                    expectSifterAgrees(before + ending + piece + piece);
                    // The line breaks just before the marker, inside it and just after it.
                    expectSifterAgrees(before.substr(0, offset - 1) + ending + piece + ending);
                }
            }
        }
        for (std::size_t length = 0; length <= 70; ++length) {
            std::string lines;
            for (std::size_t line = 0; line < 5; ++line) {
                std::string text(length, ' ');
                if (length >= 8)
                    text.replace(length - 8, 8, " CAPTION");
                lines += text + ending;
            }
            expectSifterAgrees(lines);
        }
    }
}

// Random bytes of marker pieces and line ends of both kinds, lone CRs included, of every length up
// to 300.
TEST(LineSifter, RandomLinesAgreeWithTheRule) {
    const std::array<std::string, 18> pieces{" ",
                                             "    ",
                                             "BEGIN ",
                                             " Index",
                                             " CAPTION",
                                             " caption",
                                             " ToolTipText",
                                             " MaxCols",
                                             " NUMBERCOLUMNS",
                                             " End ",
                                             " en",
                                             "Beg",
                                             "\r\n",
                                             "\n",
                                             "\r",
                                             "\xc9",
                                             "x",
                                             std::string(1, '\0')};
    std::mt19937 random(20261225);
    for (int round = 0; round < 30000; ++round) {
        std::string bytes;
        const std::size_t length = random() % 301;
        while (bytes.size() < length)
            bytes += pieces[random() % pieces.size()];
        bytes.resize(length);
        expectSifterAgrees(bytes);
    }
}
