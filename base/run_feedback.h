#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zelnor::base {

// A status text is shown with at most this many characters: a form line can be hundreds of
// megabytes long, and a status line or a terminal gains nothing from more.
inline constexpr std::size_t kShownStatusCharacters = 300;

// `text` (UTF-8) with every control character in a visible form, so that a file name or a caption
// can neither start a line of its own nor reach a terminal as a command: "\n", "\r", "\t", "\e"
// (escape), "\x07" for the other C0 controls and DEL, "\u009b" for the C1 controls U+0080 to
// U+009F and for the line and paragraph separators U+2028 and U+2029 (which break a line in the
// window), and "\x9b" for a byte 0x80 to 0x9F that is no part of a valid sequence (a C1 control
// to a terminal that reads bytes as Latin-1). Every other byte, valid UTF-8 or not, stays as it
// is. A backslash stays a single backslash: doubling it would turn every Windows path into
// "C:\\forms\\Main.frm", so a name that holds a backslash and an "n" reads like one that holds a
// line break; the files written keep the bytes themselves.
std::string visibleText(std::string_view text);

// `text` (UTF-8) as it is shown: as visibleText shows it, whole when that has at most
// kShownStatusCharacters characters, otherwise its first ones followed by "…",
// kShownStatusCharacters in all. An escape such as "\x07" is kept whole or left out whole.
std::string shownStatus(std::string_view text);

// How far a run has come through the items it works on: item `item` (counted from 1) of `count`,
// or of an unknown number when `count` is 0, working on `subject` (a file's path, a control's
// status text).
struct RunProgress {
    std::int64_t item = 0;
    std::int64_t count = 0;
    std::string_view subject;
};

// How a run talks back to whoever started it: the window implements it with widgets, the command
// line with stderr, tests with a recorder. Texts are UTF-8.
class RunFeedback {
public:
    virtual ~RunFeedback() = default;

    virtual void setStatus(std::string_view text) = 0;
    // A status text that also tells the run's progress; a front end that has no use for the
    // progress shows the text as any other.
    virtual void setProgressStatus(std::string_view text, const RunProgress& progress) {
        static_cast<void>(progress);
        setStatus(text);
    }
    // Whether the front end shows progress, so that a run counts its items beforehand where that
    // costs extra reading.
    virtual bool showsProgress() const { return false; }
    virtual void setBusy(bool busy) = 0;
    // Asks for the status line to be drawn with its latest text. A front end that paints on a
    // thread of its own while the run works (the window) may leave it to that thread's pace.
    virtual void repaint() = 0;
    // A message box with a single OK button; returns when it is closed.
    virtual void showMessage(std::string_view text) = 0;
    // A warning that does not end the run, such as a text that could not be resolved; shown as a
    // status text unless a front end has a place of its own for it.
    virtual void showWarning(std::string_view text) { setStatus(text); }
};

// Shows the busy pointer for its lifetime, so that every way out of a run restores the normal one.
class BusyPointer {
public:
    explicit BusyPointer(RunFeedback& feedback) : m_feedback(feedback) { m_feedback.setBusy(true); }
    ~BusyPointer() { m_feedback.setBusy(false); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;

private:
    RunFeedback& m_feedback;
};

} // namespace zelnor::base
