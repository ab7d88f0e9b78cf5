// Implemented for SDL2 on Wayland (dialog_tools.h): the box as the error dialog of zenity or
// yad, run as a child process with the program's environment and waited for.
// Where this differs from Windows: docs/platform-layer.md, "Message boxes".
#include "dialog_tools.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The desktop's own first: zenity (GNOME's, with GTK and WebKit), else yad (GTK only). Both
// take the same words for the box.
constexpr std::array<const char*, 2> dialogTools{"zenity", "yad"};

// TOOL's exit code for a box it showed and that was closed (OK, Escape or its close button),
// or -1 where it could not be run. Its environment is the program's, with GTK told to use the
// Wayland display the window is on.
int RunDialogTool(const char* tool, const char* text, const char* caption) {
    const std::string title = std::string("--title=") + caption;
    const std::string message = std::string("--text=") + text;
    std::vector<const char*> arguments{tool, "--no-markup", title.c_str(), message.c_str()};
    if (std::strcmp(tool, "yad") == 0) {
        arguments.insert(arguments.end(), {"--image=dialog-error", "--button=OK:0", "--escape-ok", "--fixed",
                                           "--center", "--borders=12"});
    } else {
        arguments.insert(arguments.end(), {"--error", "--ok-label=OK"});
    }
    arguments.push_back(nullptr);
    std::vector<std::string> settings;
    for (char** setting = environ; *setting != nullptr; ++setting) {
        if (std::strncmp(*setting, "GDK_BACKEND=", 12) != 0) settings.emplace_back(*setting);
    }
    settings.emplace_back("GDK_BACKEND=wayland");
    std::vector<char*> environment;
    for (std::string& setting : settings) environment.push_back(setting.data());
    environment.push_back(nullptr);
    // What GTK says on the way (yad warns about X11 calls on Wayland) is not the program's to say.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t box = 0;
    const int spawned =
        posix_spawnp(&box, tool, &quiet, nullptr, const_cast<char* const*>(arguments.data()), environment.data());
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) return -1;
    int status = 0;
    while (waitpid(box, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    // 126 and 127: found but not runnable, or not found.
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127) return -1;
    return WEXITSTATUS(status);
}

}  // namespace

bool ShowDialogToolBox(const char* text, const char* caption) {
    for (const char* tool : dialogTools) {
        if (RunDialogTool(tool, text, caption) >= 0) return true;
    }
    return false;
}
