// Implemented for SDL2: the modal box as an SDL message box with one OK button (the default
// for both Enter and Escape), over its owner; none on the offscreen and dummy drivers, which
// have no screen to show it on. SDL shows it from a child process it forks and waits for; a
// signal that ends the program while the box is up takes that child down first.
// Where this differs from Windows: docs/platform-layer.md, "Message boxes".
#include "platform_results.h"
#include "sdl_backend.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstring>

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

bool RunsWithoutScreen() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr) driver = SDL_getenv("SDL_VIDEODRIVER");
    return driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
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
    if (RunsWithoutScreen()) return false;
    return ShowSdlBox(owner != nullptr ? owner->window : nullptr, text, caption, error);
}

}  // namespace backend
