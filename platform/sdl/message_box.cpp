// Implemented for SDL2: the modal box as an SDL message box with one OK button (the default
// for both Enter and Escape), over its owner; on Wayland as zenity's or yad's error box,
// with SDL's as the fallback; none without video or on the offscreen and dummy drivers, which have no
// screen to show it on. Both are shown from a child process, waited for; a signal that ends
// the program while the box is up takes that child down first.
// Where this differs from Windows: docs/platform-layer.md, "Message boxes".
#include "platform_results.h"
#include "sdl_backend.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::array<int, 4> endingSignals{SIGTERM, SIGINT, SIGHUP, SIGQUIT};

// "/proc/PID/task/TID/children" of the thread that shows the box, written before the box
// is shown and read inside a signal handler.
char boxThreadChildren[64];

// Runs before the box, in ordinary code: only the handler that reads the path must be
// async-signal-safe.
void RememberBoxThread() {
    std::snprintf(boxThreadChildren, sizeof boxThreadChildren, "/proc/%ld/task/%ld/children",
                  static_cast<long>(getpid()), static_cast<long>(syscall(SYS_gettid)));
}

// Kills every child of the box's thread: the box SDL forked. Only async-signal-safe calls.
void KillBoxThreadChildren() {
    const int file = open(boxThreadChildren, O_RDONLY | O_CLOEXEC);
    if (file < 0) return;
    char listing[512];
    const ssize_t length = read(file, listing, sizeof(listing));
    close(file);
    long child = 0;
    for (ssize_t i = 0; i < length; ++i) {
        if (listing[i] >= '0' && listing[i] <= '9') {
            child = child * 10 + (listing[i] - '0');
        } else {
            if (child > 0) kill(static_cast<pid_t>(child), SIGKILL);
            child = 0;
        }
    }
    if (child > 0) kill(static_cast<pid_t>(child), SIGKILL);
}

void EndWithBox(int signalNumber) {
    KillBoxThreadChildren();
    // The default action ends the program once this handler returns: exit status 128 + signal.
    struct sigaction fallback{};
    fallback.sa_handler = SIG_DFL;
    sigaction(signalNumber, &fallback, nullptr);
    raise(signalNumber);
}

// While alive, the ending signals take the box down with the program.
class BoxGuard {
public:
    BoxGuard() {
        RememberBoxThread();
        struct sigaction ending{};
        ending.sa_handler = EndWithBox;
        sigemptyset(&ending.sa_mask);
        for (const int signalNumber : endingSignals) sigaddset(&ending.sa_mask, signalNumber);
        for (std::size_t i = 0; i < endingSignals.size(); ++i) {
            sigaction(endingSignals[i], nullptr, &previous_[i]);
            // A signal the program was told to ignore stays ignored.
            if (previous_[i].sa_handler != SIG_IGN) sigaction(endingSignals[i], &ending, nullptr);
        }
    }
    BoxGuard(const BoxGuard&) = delete;
    BoxGuard& operator=(const BoxGuard&) = delete;
    ~BoxGuard() {
        for (std::size_t i = 0; i < endingSignals.size(); ++i) sigaction(endingSignals[i], &previous_[i], nullptr);
    }

private:
    std::array<struct sigaction, endingSignals.size()> previous_{};
};

bool IsDriver(const char* driver, const char* name) {
    return driver != nullptr && std::strcmp(driver, name) == 0;
}

// A box goes to the screen the program's video runs on. Without video SDL would still try
// zenity, which may open a box on some other display, or on one nobody can reach.
bool HasScreen() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && !IsDriver(driver, "offscreen") && !IsDriver(driver, "dummy");
}

// The dialog tools that show the box on Wayland, the desktop's own first: zenity (GNOME's, with
// GTK and WebKit) or yad (GTK only). Both take the same words for it.
constexpr std::array<const char*, 2> dialogTools{"zenity", "yad"};

// TOOL's exit code for a box it showed and that was closed (OK, Escape or its close button),
// or -1 where it could not be run. Its environment is the program's, with GTK told to use the
// Wayland display the window is on.
int RunDialogTool(const char* tool, const char* text, const char* caption, bool error) {
    const std::string title = std::string("--title=") + caption;
    const std::string message = std::string("--text=") + text;
    // Neither has a box without an icon: one that asks for none gets the error icon when its
    // caption says it tells of an error (every box of the program), the information icon else.
    const bool errorIcon = error || std::strcmp(caption, "Error") == 0;
    std::vector<const char*> arguments{tool, "--no-markup", title.c_str(), message.c_str()};
    if (std::strcmp(tool, "yad") == 0) {
        arguments.insert(arguments.end(), {errorIcon ? "--image=dialog-error" : "--image=dialog-information",
                                           "--button=OK:0", "--escape-ok", "--fixed", "--center", "--borders=12"});
    } else {
        arguments.insert(arguments.end(), {errorIcon ? "--error" : "--info", "--ok-label=OK"});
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

bool ShowSdlBox(SDL_Window* parent, const char* text, const char* caption, bool error) {
    SDL_MessageBoxButtonData okButton{};
    okButton.flags = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    okButton.buttonid = IDOK;
    okButton.text = "OK";
    SDL_MessageBoxData box{};
    box.flags = error ? SDL_MESSAGEBOX_ERROR : 0;
    box.window = parent;
    box.title = caption;
    box.message = text;
    box.numbuttons = 1;
    box.buttons = &okButton;
    int pressed = 0;
    const BoxGuard guard;
    return SDL_ShowMessageBox(&box, &pressed) == 0;
}

}  // namespace

namespace backend {

bool ShowNativeMessageBox(NativeWindow* owner, const char* text, const char* caption, bool error) {
    if (!HasScreen()) return false;
    if (IsDriver(SDL_GetCurrentVideoDriver(), "wayland")) {
        // SDL 2.26 shows its boxes on Wayland through zenity too, but as a question with an
        // information icon: the layer asks for the error box itself. Without either tool,
        // SDL's own box with no owner, which can still reach an X server (Xwayland).
        {
            const BoxGuard guard;
            for (const char* tool : dialogTools) {
                if (RunDialogTool(tool, text, caption, error) >= 0) return true;
            }
        }
        return ShowSdlBox(nullptr, text, caption, error);
    }
    return ShowSdlBox(owner != nullptr ? owner->window : nullptr, text, caption, error);
}

}  // namespace backend
