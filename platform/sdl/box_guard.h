// Private to the SDL2 backend: a box shown from a child process (SDL's forks one, the dialog
// tools are one) must not outlive the program.
#pragma once

#include <array>
#include <csignal>

// While alive, a signal that ends the program (SIGTERM, SIGINT, SIGHUP, SIGQUIT) first kills
// the children of the thread that made it, the box, then ends the program as the signal would
// have. A signal the program was told to ignore stays ignored.
class BoxGuard {
public:
    BoxGuard();
    BoxGuard(const BoxGuard&) = delete;
    BoxGuard& operator=(const BoxGuard&) = delete;
    ~BoxGuard();

private:
    static constexpr std::array<int, 4> kEndingSignals{SIGTERM, SIGINT, SIGHUP, SIGQUIT};
    std::array<struct sigaction, kEndingSignals.size()> previous_{};
};
