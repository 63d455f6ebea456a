// Form files' bytes through the text listing run: the folder walk, the code page decision of the
// UTF-8 listing, the line scanner and the column expansion, into an output file, in order and with
// workers reading ahead. A run ends by finishing or by an error, never by a crash, a sanitizer report
// or a hang; what it wrote is whole records, the same with workers or without; and the line
// scanner's marker search, line by line and over the whole input, follows its plain rule.
#include "fuzz/fuzz_support.h"
#include "listing/line_markers.h"
#include "listing/make_text_list.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Every record ends with the fixed field "~0" and CR LF, and holds at least the eleven separators
// of its twelve fields (a value may hold more, and a CR, but never an LF).
ZELNOR_FUZZ_NOT_TRACED void checkRecords(const std::string& output) {
    std::size_t start = 0;
    while (start < output.size()) {
        const std::size_t end = output.find('\n', start);
        ZELNOR_FUZZ_CHECK(end != std::string::npos, "the output ends with a line end");
        const std::string_view record(output.data() + start, end - start);
        ZELNOR_FUZZ_CHECK(record.ends_with("~0\r"), "a record ends with ~0 CR LF");
        int separators = 0;
        for (const char c : record)
            separators += c == '~';
        ZELNOR_FUZZ_CHECK(separators >= 11, "a record has twelve fields");
        start = end + 1;
    }
}

// Whether the lines that declare a column count declare more than `limit` columns in all: each
// column is a record, and thousands of them per input would spend the fuzzer's time writing records
// instead of exploring the scanner (the tests cover the large counts).
ZELNOR_FUZZ_NOT_TRACED bool declaresManyColumns(const std::uint8_t* data, std::size_t size, long limit) {
    std::string upper(reinterpret_cast<const char*>(data), size);
    for (auto& c : upper)
        c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    long total = 0;
    for (std::string_view marker : {"MAXCOLS", "NUMBERCOLUMNS"}) {
        for (std::size_t at = upper.find(marker); at != std::string::npos; at = upper.find(marker, at + 1)) {
            const std::size_t lineEnd = std::min(upper.find('\n', at), upper.size());
            long value = 0;
            for (std::size_t i = at; i < lineEnd; ++i) {
                if (upper[i] >= '0' && upper[i] <= '9') {
                    value = value * 10 + (upper[i] - '0');
                    if (total + value > limit)
                        return true;
                } else {
                    total += value;
                    value = 0;
                }
            }
            total += value;
        }
    }
    return false;
}

// The line scanner's fast marker search finds what the plain rule finds (the line upper-cased, then
// searched for each text) on every line of the input, lines split as the line reader splits them.
void checkMarkers(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    while (start < input.size()) {
        std::size_t end = input.find('\n', start);
        if (end == std::string_view::npos)
            end = input.size();
        std::string_view line = input.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // A copy of its own, so that a read past the line's end is the sanitizer's to see.
        const std::string own(line);
        const unsigned expected = zelnor::listing::markersByPlainRule(own);
        ZELNOR_FUZZ_CHECK(zelnor::listing::markersOf(own) == expected, "the marker search follows the rule");
        ZELNOR_FUZZ_CHECK(zelnor::listing::markersOfByWords(own) == expected,
                          "the word-wise marker search follows the rule");
        start = end + 1;
    }
    // The sifter, at both widths, splits the lines that end in an LF, and finds the same markers in
    // each.
    const std::string own(input);
    for (const auto width : {zelnor::listing::SiftWidth::Sixteen, zelnor::listing::SiftWidth::Widest}) {
        zelnor::listing::LineSifter sifter(own, width);
        zelnor::listing::SiftedLine sifted;
        for (std::size_t begin = 0, lineFeed; (lineFeed = input.find('\n', begin)) != std::string_view::npos;
             begin = lineFeed + 1) {
            ZELNOR_FUZZ_CHECK(sifter.next(sifted) && sifted.begin == begin && sifted.lineFeed == lineFeed,
                              "the sifter splits lines as the line reader does");
            std::string_view line = input.substr(begin, lineFeed - begin);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            ZELNOR_FUZZ_CHECK(sifted.markers == zelnor::listing::markersByPlainRule(line),
                              "the sifter's markers follow the rule");
        }
        ZELNOR_FUZZ_CHECK(!sifter.next(sifted), "the sifter finds no line past the last line end");
    }
}

// What a run showed, in one text: its result, its status texts and messages in order, and the
// output file's bytes.
class RecordingFeedback : public zelnor::base::RunFeedback {
public:
    void setStatus(std::string_view text) override { shown.append("status ").append(text).append("\n"); }
    void setBusy(bool busy) override { shown.append(busy ? "busy\n" : "idle\n"); }
    void repaint() override { shown.append("repaint\n"); }
    void showMessage(std::string_view text) override { shown.append("message ").append(text).append("\n"); }
    std::string shown;
};

} // namespace

// The input is one form file, or several separated by NUL bytes, each in a folder of its own (so
// that they are listed in the folders' order, the same for every run). The run without workers and
// runs with workers reading ahead must show and write exactly the same.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    checkMarkers(data, size);
    if (declaresManyColumns(data, size, 256))
        return -1;
    constexpr std::size_t kMostFiles = 6;
    const auto& scratch = zelnor::fuzz::scratchFolder();
    static const auto forms = scratch / "forms";
    static const auto output = scratch / "controls.txt";
    std::size_t files = 0;
    for (std::size_t start = 0; start <= size && files < kMostFiles; ++files) {
        const auto* separator = static_cast<const std::uint8_t*>(std::memchr(data + start, 0, size - start));
        const std::size_t end =
            files + 1 == kMostFiles || !separator ? size : static_cast<std::size_t>(separator - data);
        const auto folder = forms / std::to_string(files);
        std::filesystem::create_directories(folder);
        zelnor::fuzz::writeFileOrDie(folder / "Form.frm", data + start, end - start);
        start = end + 1;
    }
    for (std::size_t unused = files; unused < kMostFiles; ++unused) {
        std::error_code ignored;
        std::filesystem::remove(forms / std::to_string(unused) / "Form.frm", ignored);
    }

    std::string inOrder;
    // With one file there are no workers: the second run only when there are several.
    for (const unsigned jobs : {1u, 3u}) {
        if (jobs > 1 && files < 2)
            break;
        RecordingFeedback feedback;
        zelnor::listing::TextListState state;
        zelnor::listing::TextListInputs inputs{forms.string(), output.string(), true, {}, jobs};
        // The input's length picks how the forms are read: as stored, or decoded into the UTF-8
        // listing.
        inputs.reading.utf8 = (size & 1) != 0;
        const auto result = zelnor::listing::MakeTextList(inputs, state, feedback);
        ZELNOR_FUZZ_CHECK(result.finished != result.error.has_value(),
                          "a run either finishes or names its error");
        ZELNOR_FUZZ_CHECK(result.fileCount == static_cast<std::int32_t>(files),
                          "the walk finds every form file");
        const std::string written = zelnor::fuzz::readFileOrDie(output);
        checkRecords(written);
        const std::string shown = feedback.shown + "total " + std::to_string(result.total) + "\n" + written;
        if (jobs == 1)
            inOrder = shown;
        else
            ZELNOR_FUZZ_CHECK(shown == inOrder,
                              "the listing with workers shows and writes what the listing in order does");
    }
    return 0;
}
