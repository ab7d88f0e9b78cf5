// Implemented for SDL2's boxes and the dialog tools' (box_guard.h): a signal that ends the
// program while a box is up takes the box's process down first.
// Where this differs from Windows: docs/platform-layer.md, "Message boxes".
#include "box_guard.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>

namespace {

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

}  // namespace

BoxGuard::BoxGuard() {
    RememberBoxThread();
    struct sigaction ending{};
    ending.sa_handler = EndWithBox;
    sigemptyset(&ending.sa_mask);
    for (const int signalNumber : kEndingSignals) sigaddset(&ending.sa_mask, signalNumber);
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
        sigaction(kEndingSignals[i], nullptr, &previous_[i]);
        if (previous_[i].sa_handler != SIG_IGN) sigaction(kEndingSignals[i], &ending, nullptr);
    }
}

BoxGuard::~BoxGuard() {
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) sigaction(kEndingSignals[i], &previous_[i], nullptr);
}
