// The "Error" box of a failed start on Windows, where a quit already in the queue ends a
// box's message loop at once: a window destroyed half-made posts one. Under wine a real box
// comes up; a second thread finds it and presses its button, as a user would.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "platform.h"
#include "shell/render_window.h"

namespace {

// The tests' one time scale (HELVANE_TIME_SCALE, which CTest sets), for every wait.
int TimeScale() {
    const char* scale = std::getenv("HELVANE_TIME_SCALE");
    const int value = scale != nullptr ? std::atoi(scale) : 1;
    return value > 0 ? value : 1;
}

// Waits up to `seconds` for a top-level box captioned "Error", then closes it with its button.
void PressOkOnErrorBox(std::atomic<bool>& seen, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        HWND box = FindWindowA("#32770", "Error");
        if (box != nullptr && IsWindowVisible(box)) {
            seen = true;
            PostMessageA(box, WM_COMMAND, IDOK, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace

TEST(StartupFailureBox, IsShownEvenWithAQuitAlreadyPosted) {
    PostQuitMessage(0);
    std::atomic<bool> seen{false};
    std::thread user(PressOkOnErrorBox, std::ref(seen), 60 * TimeScale());
    RenderWindow::ReportStartupFailure(StartupFailureText(StartupFailure::NoWindow));
    user.join();
    EXPECT_TRUE(seen) << "the box ended before anyone could see it";
}
