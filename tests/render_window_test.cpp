// The shell with a real window and context: the window procedure's rows, the main loop and
// the input layer. One window per process, as in the program; the tests run in file order.
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform.h"
#include "platform_messages.h"
#include "platform_results.h"
#include "platform_testing.h"
#include "scene/logo_cube.h"
#include "shell/render_window.h"

namespace {

// Takes every message already waiting for the window, handing each to the window procedure.
void DrainMessages() {
    MSG msg;
    while (PeekMessageA(&msg, RenderWindow::WindowHandle(), 0, 0, PM_REMOVE)) {
        ASSERT_NE(msg.message, WM_QUIT) << "a quit request nobody asked for";
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

void ExpectViewport(int width, int height) {
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 0);
    EXPECT_EQ(viewport[1], 0);
    EXPECT_EQ(viewport[2], width);
    EXPECT_EQ(viewport[3], height);
}

// The 45-degree perspective for `aspect`, near 0.1 and far 100, compared element by element:
// 45 degrees vertical, or across where the area is taller than wide.
void ExpectProjection(double aspect) {
    GLfloat seen[16];
    glGetFloatv(GL_PROJECTION_MATRIX, seen);
    const double f = 1.0 / std::tan(22.5 * std::numbers::pi / 180.0);
    const double nearPlane = 0.1, farPlane = 100.0;
    double expected[16] = {};
    expected[0] = aspect >= 1.0 ? f / aspect : f;
    expected[5] = aspect >= 1.0 ? f : f * aspect;
    expected[10] = (farPlane + nearPlane) / (nearPlane - farPlane);
    expected[11] = -1.0;
    expected[14] = 2.0 * farPlane * nearPlane / (nearPlane - farPlane);
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(seen[i], expected[i], 1e-4) << "projection element " << i << ", aspect " << aspect;
    }
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW) << "the modelview matrix is left current";
}

// Records what the hooks saw, including the key table at the moment of the call.
struct HookLog {
    std::vector<std::string> events;
};
HookLog hookLog;

void LogKeyDown(int key) {
    hookLog.events.push_back("down " + std::to_string(key) + (RenderWindow::KeyIsDown(key) ? " was-down" : " was-up"));
}
void LogKeyUp(int key) {
    hookLog.events.push_back("up " + std::to_string(key) + (RenderWindow::KeyIsDown(key) ? " is-down" : " is-up"));
}
void LogMouseMove(int x, int y) { hookLog.events.push_back("move " + std::to_string(x) + "," + std::to_string(y)); }
void LogMouseButton(int x, int y, int button) {
    hookLog.events.push_back("button " + std::to_string(button) + " at " + std::to_string(x) + "," + std::to_string(y));
}

LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) {
    return SendMessageA(RenderWindow::WindowHandle(), message, wParam, lParam);
}

bool windowCreated = false;  // what Create answered

class RenderWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (RenderWindow::WindowHandle() == nullptr) {
            windowCreated = mainWindow.Create("Helvane test", 640, 480, false, LoadIconA(nullptr, IDI_APPLICATION),
                                              LoadCursorA(nullptr, IDC_ARROW));
        }
    }
    void SetUp() override {
        ASSERT_NE(RenderWindow::WindowHandle(), nullptr);
        DrainMessages();
    }
};

}  // namespace

TEST_F(RenderWindowTest, CreateLeavesAContextCurrentAndFollowsTheClientArea) {
    EXPECT_TRUE(windowCreated) << "Create reports the window and its context as made";
    ASSERT_NE(RenderWindow::RenderContext(), nullptr);
    EXPECT_EQ(wglGetCurrentContext(), RenderWindow::RenderContext());
    EXPECT_EQ(presentContext, RenderWindow::DeviceContext());

    // The outer size includes whatever frame the window has; the viewport follows the client area.
    RECT outer = {}, client = {};
    GetWindowRect(RenderWindow::WindowHandle(), &outer);
    GetClientRect(RenderWindow::WindowHandle(), &client);
    EXPECT_EQ(outer.right - outer.left, 640);
    EXPECT_EQ(outer.bottom - outer.top, 480);
    EXPECT_EQ(RenderWindow::ClientWidth(), client.right - client.left);
    EXPECT_EQ(RenderWindow::ClientHeight(), client.bottom - client.top);
    ExpectViewport(RenderWindow::ClientWidth(), RenderWindow::ClientHeight());
    ExpectProjection(static_cast<double>(RenderWindow::ClientWidth()) / RenderWindow::ClientHeight());

    // A depth buffer was asked for with as many bits as the screen has colour bits.
    EXPECT_EQ(pixelFormat.cDepthBits, pixelFormat.cColorBits);
    EXPECT_GT(pixelFormat.cColorBits, 0);
    GLint depthBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    EXPECT_GE(depthBits, 16);
}

TEST_F(RenderWindowTest, ResizeSetsViewportAndProjectionAndSurvivesMinimising) {
    Send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(300, 200));
    ExpectViewport(300, 200);
    ExpectProjection(1.5);

    // Minimised: 0 x 0 becomes a 0 x 1 viewport, never a division by zero.
    Send(WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 0));
    ExpectViewport(0, 1);
    EXPECT_EQ(RenderWindow::ClientWidth(), 0);
    EXPECT_EQ(RenderWindow::ClientHeight(), 1);

    // Restored: everything again from the new size; sizes are read as unsigned 16-bit.
    Send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(40000, 500));
    EXPECT_EQ(RenderWindow::ClientWidth(), 40000);
    ExpectProjection(80.0);
    Send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(624, 441));
    ExpectViewport(624, 441);
    ExpectProjection(624.0 / 441.0);
    // Taller than wide: 45 degrees across, so the cube stays whole.
    Send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(270, 480));
    ExpectViewport(270, 480);
    ExpectProjection(270.0 / 480.0);
    Send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(624, 441));
}

TEST_F(RenderWindowTest, KeyHooksSeeTheTableBeforePressAndAfterRelease) {
    hookLog.events.clear();
    RenderWindow::SetInputHooks(LogKeyDown, LogKeyUp, LogMouseMove, LogMouseButton);
    Send(WM_KEYDOWN, 'A', 0);
    Send(WM_KEYDOWN, 'A', 0);  // auto-repeat: the hook again, the key already down
    EXPECT_TRUE(RenderWindow::KeyIsDown('A'));
    Send(WM_KEYUP, 'A', 0);
    EXPECT_FALSE(RenderWindow::KeyIsDown('A'));
    Send(WM_KEYDOWN, 300, 0);  // beyond the table: hooks still called, no entry changed
    Send(WM_KEYUP, 300, 0);
    Send(WM_KEYDOWN, 0xFF, 0);  // the last entry of the table
    const std::vector<std::string> expected = {
        "down 65 was-up", "down 65 was-down", "up 65 is-up", "down 300 was-up", "up 300 is-up", "down 255 was-up",
    };
    EXPECT_EQ(hookLog.events, expected);
    EXPECT_TRUE(RenderWindow::KeyIsDown(0xFF));
    Send(WM_KEYUP, 0xFF, 0);

    // Without hooks the table is still kept.
    RenderWindow::SetInputHooks(nullptr, nullptr, nullptr, nullptr);
    Send(WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(RenderWindow::KeyIsDown(VK_ESCAPE));
    Send(WM_KEYUP, VK_ESCAPE, 0);
    EXPECT_FALSE(RenderWindow::KeyIsDown(VK_ESCAPE));
}

TEST_F(RenderWindowTest, MouseMessagesStorePositionAndCallHooks) {
    hookLog.events.clear();
    RenderWindow::SetInputHooks(LogKeyDown, LogKeyUp, LogMouseMove, LogMouseButton);
    Send(WM_MOUSEMOVE, 0, MAKELPARAM(12, 34));
    Send(WM_LBUTTONDOWN, 0, MAKELPARAM(56, 78));
    Send(WM_RBUTTONDOWN, 0, MAKELPARAM(0xFFFF, 2));  // coordinates are unsigned 16-bit
    EXPECT_EQ(RenderWindow::MouseX(), 65535);
    EXPECT_EQ(RenderWindow::MouseY(), 2);
    Send(WM_LBUTTONUP, 0, MAKELPARAM(1, 1));  // releases are not input rows
    const std::vector<std::string> expected = {"move 12,34", "button 1 at 56,78", "button 2 at 65535,2"};
    EXPECT_EQ(hookLog.events, expected);
    EXPECT_EQ(RenderWindow::MouseX(), 65535);

    RenderWindow::SetInputHooks(nullptr, nullptr, nullptr, nullptr);
    Send(WM_MOUSEMOVE, 0, MAKELPARAM(5, 6));
    EXPECT_EQ(RenderWindow::MouseX(), 5);
    EXPECT_EQ(RenderWindow::MouseY(), 6);
}

namespace {

RenderWindow loopWindow;  // Run keeps its own frame hook and flag; the window state is shared
std::vector<std::string> loopLog;
int framesUntilQuit = 0;

void CountingFrame() {
    loopLog.push_back("frame");
    if (--framesUntilQuit == 0) {
        PostQuitMessage(0);
    }
}

void LogLoopKey(int key) { loopLog.push_back("key " + std::to_string(key)); }

}  // namespace

TEST_F(RenderWindowTest, RunDrawsOneFramePerPassAndNoneOnTheQuitPass) {
    // No messages: every pass draws; the pass that takes the quit request draws nothing.
    loopLog.clear();
    framesUntilQuit = 5;
    EXPECT_EQ(loopWindow.Run(CountingFrame), 0);
    EXPECT_EQ(loopLog, std::vector<std::string>(5, "frame"));

    // With messages waiting, each pass draws first and then hands its one message on; the quit
    // request comes after the messages posted before it. F5 to F7 translate into no characters.
    loopLog.clear();
    framesUntilQuit = -1;
    RenderWindow::SetInputHooks(LogLoopKey, nullptr, nullptr, nullptr);
    for (const int key : {0x74, 0x75, 0x76}) {
        PostMessageA(RenderWindow::WindowHandle(), WM_KEYDOWN, static_cast<WPARAM>(key), 0);
    }
    PostQuitMessage(0);
    EXPECT_EQ(loopWindow.Run(CountingFrame), 0);
    RenderWindow::SetInputHooks(nullptr, nullptr, nullptr, nullptr);
    const std::vector<std::string> expected = {"frame", "key 116", "frame", "key 117", "frame", "key 118"};
    EXPECT_EQ(loopLog, expected);
}

TEST_F(RenderWindowTest, CloseDeletesTheContextOnceAndEndsTheLoop) {
    ASSERT_NE(RenderWindow::RenderContext(), nullptr);
    Send(WM_CLOSE, 0, 0);
    EXPECT_EQ(RenderWindow::RenderContext(), nullptr);
    EXPECT_EQ(wglGetCurrentContext(), nullptr);

    // Frames between the close and the quit request draw into nothing and must not fail.
    RenderFrame();
    RenderFrame();

    // The destroy message that may follow finds nothing left to delete and asks to quit again.
    Send(WM_DESTROY, 0, 0);
    EXPECT_EQ(RenderWindow::RenderContext(), nullptr);

    loopLog.clear();
    framesUntilQuit = -1;
    EXPECT_EQ(loopWindow.Run(CountingFrame), 0);
    EXPECT_TRUE(loopLog.empty()) << "the quit request is the first message taken";

    // The window itself stays until the process ends.
    RECT client = {};
    EXPECT_NE(GetClientRect(RenderWindow::WindowHandle(), &client), FALSE);
}
