#pragma once
// What `zelnor` is asked to do by its command line, decided before Qt starts, so that the answers
// that need no window (help, version, a wrong option, no display) never wait on a window system.
#include <optional>
#include <string>
#include <vector>

namespace zelnor::app {

struct WindowStart {
    enum class Action { OpenWindow, PrintVersion, PrintHelp, UsageError };
    Action action = Action::OpenWindow;
    // For UsageError: the one line to print on stderr.
    std::string error;
    // A folder (opened in text mode) or a form file (opened in spreadsheet mode) to put into Text1.
    std::optional<std::string> input;
};

// Reads the arguments after the program's name. Qt's own options, with their values, are left to
// Qt; any other option is a usage error naming it, as is more than one path or a path that is
// neither a folder nor a name ending ".frm" (any case).
WindowStart readWindowArguments(const std::vector<std::string>& arguments);

// Whether the window system Qt will use can be reached: for X11 a connection to the display
// (`-display` or DISPLAY) opens, for Wayland the compositor's socket accepts one. A platform that
// needs no display (offscreen, minimal, vnc …) is always reachable.
bool displayReachable(const std::vector<std::string>& arguments);

} // namespace zelnor::app
