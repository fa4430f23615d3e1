#include "VirtualDisplay.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "platform/ChildProcess.h"

// Qt's session bus client keeps a buffer to the end of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

// On its X11 platform Qt runs threads of its own (the session bus, the X connection's reader)
// that hand memory and descriptors to the application's thread through locks ThreadSanitizer
// does not see: the calls that Qt's libraries and those below them (the main loop library,
// the bus and X clients) make into the run-time are left unchecked. Our own code, Qt's
// inline code in it included, is checked in full.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Core.so\n"
           "called_from_lib:libQt6Gui.so\n"
           "called_from_lib:libQt6Widgets.so\n"
           "called_from_lib:libQt6DBus.so\n"
           "called_from_lib:libQt6XcbQpa.so\n"
           "called_from_lib:libglib-2.0.so\n"
           "called_from_lib:libdbus-1.so\n"
           "called_from_lib:libxcb.so\n";
}

namespace displaytest {

namespace {

constexpr int kStartMs = 20000;

// The server and the application go when the tests end, the application first, before the
// process's exit handlers (Qt's own global objects are gone by then).
class DisplayEnvironment final : public ::testing::Environment {
public:
    void TearDown() override {
        delete app;
        app = nullptr;
        if (server.Running()) static_cast<void>(server.Kill());
        std::error_code ec;
        if (!runtime.empty()) std::filesystem::remove_all(runtime, ec);
    }

    platform::ChildProcess server;
    QApplication* app = nullptr;
    std::filesystem::path runtime;  // the application's runtime folder
};

std::optional<std::string> FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        std::error_code ec;
        const std::filesystem::path candidate = std::filesystem::path(dir) / name;
        if (!dir.empty() && std::filesystem::is_regular_file(candidate, ec))
            return candidate.string();
    }
    return std::nullopt;
}

bool IsNumber(const std::string& line) {
    if (line.empty()) return false;
    for (const char c : line)
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) return false;
    return true;
}

bool StartDisplay() {
    const std::optional<std::string> xvfb = FindProgram("Xvfb");
    if (!xvfb) {
        std::fprintf(stderr, "Xvfb is not installed (scripts/deps.sh installs it)\n");
        return false;
    }
    auto* env = new DisplayEnvironment;
    ::testing::AddGlobalTestEnvironment(env);
    // The server writes the number of the display it took to its standard output once it
    // listens; its own messages stay out of the pipe, which nobody reads later. It ends by
    // itself when the application's connection goes, should the program end without its
    // tests' tear-down.
    if (!env->server.Start(
            "/bin/sh", {"-c",
                        "exec \"$0\" -displayfd 1 -terminate -screen 0 1024x768x24 -nolisten tcp "
                        "2>/dev/null",
                        *xvfb})) {
        std::fprintf(stderr, "Xvfb could not be started\n");
        return false;
    }
    const std::optional<std::string> display = env->server.ReadLine(kStartMs);
    if (!display || !IsNumber(*display)) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return false;
    }
    // A runtime folder of the program's own (named after its display, which no other running
    // server has), private as Qt wants it.
    std::error_code ec;
    env->runtime = std::filesystem::temp_directory_path(ec) / ("veka-qt-display-" + *display);
    std::filesystem::create_directories(env->runtime, ec);
    std::filesystem::permissions(env->runtime, std::filesystem::perms::owner_all, ec);
    ::setenv("XDG_RUNTIME_DIR", env->runtime.c_str(), 1);
    ::setenv("DISPLAY", (":" + *display).c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    static int argc = 1;
    static char name[] = "veka_qt_display_test";
    static char* argv[] = {name, nullptr};
    env->app = new QApplication(argc, argv);
    return true;
}

}  // namespace

bool EnsureDisplay() {
    static const bool started = StartDisplay();
    return started;
}

}  // namespace displaytest
