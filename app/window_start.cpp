/*
 * Reads the window's command line and tests whether a display can be reached. readWindowArguments
 * walks the arguments once and returns at the first that settles the outcome, be it version, help
 * or a usage error; otherwise it hands back at most one input path. displayReachable takes the
 * platform list from Qt's option or environment variable and tries a real connection for X11 and
 * Wayland entries. The two keep no shared state and can be called in either order.
 */
#include "app/window_start.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace zelnor::app {

namespace {

// The command-line options QGuiApplication and QApplication take, without their leading dash; Qt
// accepts each with one dash or two.
constexpr std::array<std::string_view, 15> kQtOptionsWithValue{
    "platform",    "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",       "display", "geometry",
    "style",       "stylesheet",         "name",          "title",   "visual"};
constexpr std::array<std::string_view, 6> kQtOptionsAlone{"reverse", "widgetcount", "nograb",
                                                          "dograb",  "sync",        "qmljsdebugger"};

// The argument must start with a dash: the callers check this first, as removing a character from
// an empty view is undefined.
std::string_view withoutDashes(std::string_view argument) {
    argument.remove_prefix(argument.starts_with("--") ? 2 : 1);
    return argument;
}

template <std::size_t N> bool isOneOf(std::string_view name, const std::array<std::string_view, N>& names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool endsWithFrm(std::string_view path) {
    if (path.size() < 4)
        return false;
    std::string ending(path.substr(path.size() - 4));
    // Only ASCII letters are lowered, so the result does not depend on the locale: "A.FRM" passes,
    // and so does a bare ".frm".
    std::transform(ending.begin(), ending.end(), ending.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return ending == ".frm";
}

// The value of Qt's option `name` on the command line, or of the environment variable `variable`.
std::string qtSetting(const std::vector<std::string>& arguments, std::string_view name,
                      const char* variable) {
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        if (!argument.starts_with('-'))
            continue;
        const std::string_view option = withoutDashes(argument);
        // The option as the very last argument has no value to return, so the search falls through
        // to the environment variable.
        if (option == name && index + 1 < arguments.size())
            return arguments[index + 1];
        // The '=' must follow the name directly: for "platform", "-platform=xcb" gives "xcb",
        // while "-platformtheme=x" does not match.
        if (option.starts_with(name) && option.size() > name.size() && option[name.size()] == '=')
            return std::string(option.substr(name.size() + 1));
    }
    const char* value = std::getenv(variable);
    return value == nullptr ? std::string() : std::string(value);
}

bool x11Reachable(const std::string& display) {
    if (display.empty())
        return false;
    // xcb_connect does not return null on failure; the error is read from the connection object.
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    const bool reachable = xcb_connection_has_error(connection) == 0;
    // Even a failed connection is an object to free.
    xcb_disconnect(connection);
    return reachable;
}

bool waylandReachable() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (name == nullptr || *name == '\0')
        return false;
    std::string path = name;
    if (!path.starts_with('/')) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime == nullptr)
            return false;
        // A relative name is a socket in the runtime folder: "wayland-0" under "/run/user/1000"
        // becomes "/run/user/1000/wayland-0".
        path = std::string(runtime) + "/" + path;
    }
    sockaddr_un address{};
    // A path that just fills sun_path is refused too: copy writes no terminator, so the last zero
    // of the cleared structure has to remain.
    if (path.size() >= sizeof(address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, path.size());
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return false;
    const bool reachable =
        ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(socket);
    return reachable;
}

} // namespace

WindowStart readWindowArguments(const std::vector<std::string>& arguments) {
    WindowStart start;
    const auto usageError = [](std::string text) {
        return WindowStart{WindowStart::Action::UsageError, "zelnor: " + std::move(text), std::nullopt};
    };
    bool optionsEnded = false;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
            continue;
        }
        // A lone "-" is no option and goes on to the path test below.
        if (!optionsEnded && argument.starts_with('-') && argument.size() > 1) {
            if (argument == "--version")
                return {WindowStart::Action::PrintVersion, {}, std::nullopt};
            if (argument == "--help" || argument == "-h")
                return {WindowStart::Action::PrintHelp, {}, std::nullopt};
            const std::string_view option = withoutDashes(argument);
            const std::string_view name = option.substr(0, option.find('='));
            // A value joined by '=' is complete in itself: "-style=fusion" has the name "style",
            // which differs from the whole option, so no further argument is consumed.
            if (isOneOf(name, kQtOptionsAlone) || (isOneOf(name, kQtOptionsWithValue) && name != option))
                continue;
            if (isOneOf(name, kQtOptionsWithValue)) {
                // Stepping over the value keeps it from being read as the input path, as with
                // "xcb" in "-platform xcb".
                if (++index == arguments.size())
                    return usageError("option " + argument + " needs a value");
                continue;
            }
            return usageError("unknown option: " + argument + " (see zelnor --help)");
        }
        if (start.input)
            return usageError("one form file or folder only: " + argument);
        std::error_code error;
        // With the error code, a path that cannot be examined counts as no folder instead of
        // throwing. A name ending in .frm passes without a check that the file exists.
        if (!std::filesystem::is_directory(argument, error) && !endsWithFrm(argument))
            return usageError("neither a folder nor a form file (.frm): " + argument);
        start.input = argument;
    }
    return start;
}

bool displayReachable(const std::vector<std::string>& arguments) {
    std::string platforms = qtSetting(arguments, "platform", "QT_QPA_PLATFORM");
    // Qt tries the platforms of a list such as "wayland;xcb" in turn; with none named it takes the
    // desktop session's.
    if (platforms.empty())
        platforms = "wayland;xcb";
    std::string_view rest = platforms;
    while (!rest.empty()) {
        const std::string_view entry = rest.substr(0, rest.find(';'));
        // The last entry has no separator after it, so the step is clamped: "wayland;xcb" loses 8
        // characters, then the remaining 3 rather than 4.
        rest.remove_prefix(std::min(rest.size(), entry.size() + 1));
        // Anything after a colon is the platform's own parameters and plays no part in the choice.
        const std::string_view platform = entry.substr(0, entry.find(':'));
        if (platform == "xcb") {
            if (x11Reachable(qtSetting(arguments, "display", "DISPLAY")))
                return true;
        } else if (platform.starts_with("wayland")) {
            if (waylandReachable())
                return true;
        } else if (!platform.empty()) {
            // Any other named platform counts as reachable without a test; an empty entry, as
            // between two semicolons, is passed over.
            return true;
        }
    }
    return false;
}

} // namespace zelnor::app
