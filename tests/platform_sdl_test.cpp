// The Linux layer under SDL's offscreen driver: the order of the message queue (posted
// messages, the quit request, input) and the key state as each input message is taken, the
// messages of window creation and sizing, pixel-format choice, the rendering context, and SDL
// events turned into the messages the program's window procedure expects.
#include "platform.h"
#include "platform_messages.h"
#include "platform_results.h"
#include "platform_testing.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Describe has no name for messages from here up and prints them in hex, so firstPrivateMessage +
// 1 shows as "0x401" in the expected lists.
constexpr UINT firstPrivateMessage = 0x0400;

struct Received {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// RecordingProcedure appends to this one list for the whole process. SetUp empties it just before
// creating the window, so it starts with the creation messages; a test that looks at a later step
// clears it again first.
std::vector<Received> received;
HDC windowDc = nullptr;
// Set while CreateWindowExA is still running, by the WM_CREATE branch below. TearDown deletes it
// and puts it back to null, so a later window whose creation fails early leaves no old context to
// be deleted twice.
HGLRC renderContext = nullptr;

// Sets up the context during WM_CREATE as the program does, and handles WM_CLOSE itself.
LRESULT CALLBACK RecordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Recorded before any branch returns, so messages handled here and those passed to
    // DefWindowProcA are both in the list.
    received.push_back(Received{message, wParam, lParam});
    if (message == WM_CREATE) {
        windowDc = GetDC(window);
        PIXELFORMATDESCRIPTOR request{};
        request.nSize = sizeof(request);
        request.nVersion = 1;
        request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
        // The request follows the screen's depth, and the depth buffer asks for the same number of
        // bits. On a 32-bit screen that is 32/32, for which the nearest offered format is 32/24,
        // as the PixelFormat test shows.
        request.cColorBits = static_cast<BYTE>(GetDeviceCaps(GetDC(nullptr), BITSPIXEL));
        request.cDepthBits = request.cColorBits;
        // The pixel format has to be set before wglCreateContext, which needs a device context
        // that already has one.
        SetPixelFormat(windowDc, ChoosePixelFormat(windowDc, &request), &request);
        renderContext = wglCreateContext(windowDc);
        // The context stays current after creation. SdlWindowId finds the window through it, so
        // events pushed with no context current would not carry this window's id.
        wglMakeCurrent(windowDc, renderContext);
        return 0;
    }
    // Default handling of WM_CLOSE would destroy the window. Returning here keeps it alive, so a
    // test can see the close and TearDown still has a window to destroy.
    if (message == WM_CLOSE) return 0;
    return DefWindowProcA(window, message, wParam, lParam);
}

// Empties the queue without dispatching anything. A null filter takes window messages, thread
// messages and a pending quit request alike, so nothing leaks into the next step. Peeking also
// makes the layer read SDL's events, and some of those reach the window procedure directly during
// this call.
void DrainQueue() {
    MSG msg{};
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) == TRUE) {
    }
}

// Gives only the message numbers, in the order taken. A null filter takes everything; a window
// filter leaves thread messages in the queue. WM_QUIT does not end the loop, because PeekMessageA
// returns TRUE for it too.
std::vector<UINT> TakeAll(HWND filter) {
    std::vector<UINT> taken;
    MSG msg{};
    while (PeekMessageA(&msg, filter, 0, 0, PM_REMOVE) == TRUE) taken.push_back(msg.message);
    return taken;
}

// "WM_KEYDOWN 65", "WM_SYSKEYDOWN 115 alt", "WM_CHAR A", "WM_LBUTTONDOWN 0x5" (its MK_ flags),
// "WM_QUIT 3", "0x401": what the queue tests compare.
std::string Describe(const MSG& msg) {
    // Bit 29 of a key message's lParam is set when Alt is down, which becomes the " alt" suffix.
    // The 1 is an LPARAM so that the shift and the mask have the width of lParam.
    const auto key = [&msg](const char* name) {
        return std::string(name) + " " + std::to_string(msg.wParam) + ((msg.lParam & (LPARAM{1} << 29)) ? " alt" : "");
    };
    // Only the low word of wParam holds the MK_ flags, so the longest text is " 0xffff", 8 bytes
    // with its terminator. A left click with Shift held is MK_LBUTTON | MK_SHIFT, 1 | 4, printed
    // as " 0x5".
    char flags[16];
    std::snprintf(flags, sizeof flags, " 0x%x", static_cast<unsigned>(msg.wParam & 0xFFFF));
    switch (msg.message) {
    case WM_KEYDOWN: return key("WM_KEYDOWN");
    case WM_KEYUP: return key("WM_KEYUP");
    case WM_SYSKEYDOWN: return key("WM_SYSKEYDOWN");
    case WM_SYSKEYUP: return key("WM_SYSKEYUP");
    case WM_CHAR: return std::string("WM_CHAR ") + static_cast<char>(msg.wParam);
    case WM_LBUTTONDOWN: return std::string("WM_LBUTTONDOWN") + flags;
    case WM_LBUTTONUP: return std::string("WM_LBUTTONUP") + flags;
    case WM_MOUSEMOVE: return std::string("WM_MOUSEMOVE") + flags;
    case WM_QUIT: return "WM_QUIT " + std::to_string(msg.wParam);
    default: {
        char number[16];
        std::snprintf(number, sizeof number, "0x%x", msg.message);
        return number;
    }
    }
}

// Takes every message waiting for `filter` in the range, translating each as the program does.
std::vector<std::string> TakeTranslated(HWND filter, UINT filterMin = 0, UINT filterMax = 0) {
    std::vector<std::string> taken;
    MSG msg{};
    while (PeekMessageA(&msg, filter, filterMin, filterMax, PM_REMOVE) == TRUE) {
        taken.push_back(Describe(msg));
        // Translating a key-down posts its WM_CHAR, which the next peek finds ahead of waiting
        // input. The character therefore follows its own key in the list and precedes the next
        // key. If the range excludes WM_CHAR, the character stays queued until the caller drains
        // it.
        TranslateMessage(&msg);
    }
    return taken;
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The static runs the registration once per process, since a second RegisterClassA with
        // the same name would fail. Its result is kept, so each later test still asserts on it.
        static const bool registered = [] {
            WNDCLASSA wc{};
            wc.lpfnWndProc = RecordingProcedure;
            wc.hInstance = GetModuleHandleA(nullptr);
            wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
            wc.lpszClassName = "PlatformSdlTest";
            return RegisterClassA(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        received.clear();
        window = CreateWindowExA(0, "PlatformSdlTest", "test", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr,
                                 nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
    }

    void TearDown() override {
        // The context is released before it is deleted, and deleted before its window goes. The
        // drain comes last, to remove what the test or the destruction left behind, a quit request
        // included.
        wglMakeCurrent(nullptr, nullptr);
        if (renderContext != nullptr) wglDeleteContext(renderContext);
        renderContext = nullptr;
        DestroyWindow(window);
        DrainQueue();
    }

    // The context is current on the window, so SDL names it.
    Uint32 SdlWindowId() const { return SDL_GetWindowID(SDL_GL_GetCurrentWindow()); }

    // The event waits in SDL's queue until the next peek makes the layer read it. Pushing does not
    // change SDL's own keyboard state, so the modifiers must be given as they stand at this event:
    // a Shift press carries KMOD_LSHIFT, its release KMOD_NONE.
    void PushKey(Uint32 type, SDL_Keycode key, Uint16 modifiers) const {
        SDL_Event event{};
        event.type = type;
        event.key.windowID = SdlWindowId();
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.sym = key;
        event.key.keysym.mod = modifiers;
        SDL_PushEvent(&event);
    }

    // An SDL button event has no field for modifiers, so a test that expects MK_SHIFT on a click
    // pushes the Shift key first. The fixed position is the "5,5" that the mouse-move test
    // expects.
    void PushLeftButton(Uint32 type) const {
        SDL_Event event{};
        event.type = type;
        event.button.windowID = SdlWindowId();
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = 5;
        event.button.y = 5;
        SDL_PushEvent(&event);
    }

    // Only the position is filled in; the event's button state stays 0. A move expected with
    // MK_LBUTTON therefore owes it to a button press pushed earlier.
    void PushMotion(int x, int y) const {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = SdlWindowId();
        event.motion.x = x;
        event.motion.y = y;
        SDL_PushEvent(&event);
    }

    void PushWindowEvent(SDL_WindowEventID id) const {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = static_cast<Uint8>(id);
        event.window.windowID = SdlWindowId();
        SDL_PushEvent(&event);
    }

    // Has the layer read SDL's events into its queue, taking nothing.
    static void Pump() {
        // PM_NOREMOVE leaves even the first message in place, and the null filter leaves none out
        // of the look.
        MSG msg{};
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    }

    HWND window = nullptr;
};

TEST(MessageQueue, PostedMessagesComeInOrderAndTheQuitRequestLast) {
    // The queue is shared by the tests of the process, so the empty-queue check below needs a
    // clean start.
    DrainQueue();
    MSG msg{};
    EXPECT_EQ(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE), FALSE);
    PostMessageA(nullptr, firstPrivateMessage, 0, 0);
    PostMessageA(nullptr, firstPrivateMessage + 1, 0, 0);
    PostQuitMessage(7);
    // Posted after the quit request, yet expected before it: the request waits until no posted
    // message is left.
    PostMessageA(nullptr, firstPrivateMessage + 2, 0, 0);

    // Looking without removing must not use the message up; the loop below expects to meet the
    // same one again as its first.
    ASSERT_EQ(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE), TRUE);
    EXPECT_EQ(msg.message, firstPrivateMessage);
    std::vector<UINT> taken;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) == TRUE) {
        taken.push_back(msg.message);
        if (msg.message == WM_QUIT) {
            EXPECT_EQ(msg.wParam, 7U);
        }
    }
    EXPECT_EQ(taken, (std::vector<UINT>{firstPrivateMessage, firstPrivateMessage + 1, firstPrivateMessage + 2,
                                        WM_QUIT}));
}

TEST_F(WindowTest, FilteredPeekGivesTheWindowsMessagesAndTheQuitRequest) {
    DrainQueue();
    PostMessageA(nullptr, firstPrivateMessage, 0, 0);
    PostMessageA(window, firstPrivateMessage + 1, 0, 0);
    PostQuitMessage(0);
    // The thread message has no window, so the filter passes over it, while the quit request comes
    // through although it belongs to no window either. The second call shows that the thread
    // message was kept, not dropped.
    EXPECT_EQ(TakeAll(window), (std::vector<UINT>{firstPrivateMessage + 1, WM_QUIT}));
    EXPECT_EQ(TakeAll(nullptr), (std::vector<UINT>{firstPrivateMessage}));
}

// Windows' order: posted messages first (TranslateMessage's characters among them, after
// those posted before), then the quit request, whatever the range asks for, then input, even
// input that was waiting before any of them.
TEST_F(WindowTest, PostedMessagesComeBeforeTheQuitRequestAndTheQuitRequestBeforeInput) {
    struct Row {
        const char* name;
        // Run inside the loop, after the queue is drained, so that each row's order of pushes and
        // posts is the whole content of the queue.
        std::function<void()> arrange;
        UINT filterMin;
        UINT filterMax;
        std::vector<std::string> expected;
    };
    const std::vector<Row> rows = {
        {"input waiting before the posts and the quit request",
         [this] {
             PushKey(SDL_KEYDOWN, SDLK_a, KMOD_NONE);
             PushKey(SDL_KEYUP, SDLK_a, KMOD_NONE);
             // Moves both keys into the layer's queue before anything is posted. Without this they
             // would be read only at the first peek, after the posts, and the row would not show
             // input that had waited longest.
             Pump();
             PostMessageA(window, firstPrivateMessage + 1, 0, 0);
             PostQuitMessage(3);
             PostMessageA(window, firstPrivateMessage + 2, 0, 0);
         },
         0, 0, {"0x401", "0x402", "WM_QUIT 3", "WM_KEYDOWN 65", "WM_CHAR a", "WM_KEYUP 65"}},
        {"a character after a message posted before it, before the next key",
         [this] {
             PushKey(SDL_KEYDOWN, SDLK_a, KMOD_NONE);
             PushKey(SDL_KEYDOWN, SDLK_b, KMOD_NONE);
             MSG msg{};
             // Takes only the A key by hand, leaving B waiting. The private message is then posted
             // before the translation, so "WM_CHAR a" must queue behind 0x401 but still ahead of
             // B's key-down.
             ASSERT_EQ(PeekMessageA(&msg, window, 0, 0, PM_REMOVE), TRUE);
             ASSERT_EQ(Describe(msg), "WM_KEYDOWN 65");
             PostMessageA(window, firstPrivateMessage + 1, 0, 0);
             TranslateMessage(&msg);
         },
         0, 0, {"0x401", "WM_CHAR a", "WM_KEYDOWN 66", "WM_CHAR b"}},
        {"the quit request through a range that leaves the posted message out",
         [this] {
             PostMessageA(window, firstPrivateMessage + 1, 0, 0);
             PushKey(SDL_KEYDOWN, SDLK_a, KMOD_NONE);
             // The range admits only WM_KEYDOWN and WM_KEYUP. The posted 0x401 and the character
             // of the translated key fall outside it and are missing from the expected list; the
             // drain after the row removes them.
             PostQuitMessage(4);
         },
         WM_KEYDOWN, WM_KEYUP, {"WM_QUIT 4", "WM_KEYDOWN 65"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DrainQueue();
        row.arrange();
        EXPECT_EQ(TakeTranslated(window, row.filterMin, row.filterMax), row.expected);
        DrainQueue();
    }
}

// The key state follows the key messages as they are taken, whatever the keys are when the
// program takes them, and TranslateMessage reads it; a click's MK_ flags are its own event's.
// (tests/differential compares the same with Windows under wine.)
TEST_F(WindowTest, KeyStateIsThatOfEachMessageAsItIsTaken) {
    struct Pushed {
        Uint32 type;
        SDL_Keycode key;  // none for a button
        Uint16 modifiers;
    };
    struct Row {
        const char* name;
        std::vector<Pushed> events;
        std::vector<std::string> expected;
    };
    // Marks a row entry as a left-button event. The loop then calls PushLeftButton, and the
    // entry's modifiers are not used.
    constexpr SDL_Keycode button = SDLK_UNKNOWN;
    // Each row pushes all its events before the first is taken. In the first, Shift's release is
    // already waiting when A is translated, yet "A" is expected, so the state must be that of the
    // message taken. The key state carries over from row to row, so each row ends with its
    // modifiers released and Caps Lock off; a new row must do the same.
    const std::vector<Row> rows = {
        {"Shift up while Shift+A is still queued",
         {{SDL_KEYDOWN, SDLK_LSHIFT, KMOD_LSHIFT}, {SDL_KEYDOWN, SDLK_a, KMOD_LSHIFT},
          {SDL_KEYUP, SDLK_LSHIFT, KMOD_NONE}, {SDL_KEYUP, SDLK_a, KMOD_NONE}},
         {"WM_KEYDOWN 16", "WM_KEYDOWN 65", "WM_CHAR A", "WM_KEYUP 16", "WM_KEYUP 65"}},
        {"Shift down while A is still queued",
         {{SDL_KEYDOWN, SDLK_a, KMOD_NONE}, {SDL_KEYDOWN, SDLK_LSHIFT, KMOD_LSHIFT},
          {SDL_KEYUP, SDLK_LSHIFT, KMOD_NONE}},
         {"WM_KEYDOWN 65", "WM_CHAR a", "WM_KEYDOWN 16", "WM_KEYUP 16"}},
        // Caps Lock's toggle is the system's, as each key's event reports it, even on from the start.
        {"Caps Lock on, then with Shift",
         {{SDL_KEYDOWN, SDLK_a, KMOD_CAPS}, {SDL_KEYDOWN, SDLK_RSHIFT, KMOD_CAPS | KMOD_RSHIFT},
          {SDL_KEYDOWN, SDLK_b, KMOD_CAPS | KMOD_RSHIFT}, {SDL_KEYUP, SDLK_RSHIFT, KMOD_CAPS},
          {SDL_KEYDOWN, SDLK_c, KMOD_NONE}},
         {"WM_KEYDOWN 65", "WM_CHAR A", "WM_KEYDOWN 16", "WM_KEYDOWN 66", "WM_CHAR b", "WM_KEYUP 16", "WM_KEYDOWN 67",
          "WM_CHAR c"}},
        {"Alt up while Alt+F4 is still queued",
         {{SDL_KEYDOWN, SDLK_LALT, KMOD_LALT}, {SDL_KEYDOWN, SDLK_F4, KMOD_LALT},
          {SDL_KEYUP, SDLK_LALT, KMOD_NONE}, {SDL_KEYUP, SDLK_F4, KMOD_NONE}},
         {"WM_SYSKEYDOWN 18 alt", "WM_SYSKEYDOWN 115 alt", "WM_KEYUP 18", "WM_KEYUP 115"}},
        {"Ctrl+Backspace, as Windows' US layout gives it (wine gives 0x08)",
         {{SDL_KEYDOWN, SDLK_LCTRL, KMOD_LCTRL}, {SDL_KEYDOWN, SDLK_BACKSPACE, KMOD_LCTRL},
          {SDL_KEYUP, SDLK_LCTRL, KMOD_NONE}},
         {"WM_KEYDOWN 17", "WM_KEYDOWN 8", "WM_CHAR \x7f", "WM_KEYUP 17"}},
        {"clicks before and after Shift comes up, all queued",
         {{SDL_KEYDOWN, SDLK_LSHIFT, KMOD_LSHIFT}, {SDL_MOUSEBUTTONDOWN, button, 0},
          {SDL_KEYUP, SDLK_LSHIFT, KMOD_NONE}, {SDL_MOUSEBUTTONUP, button, 0}},
         {"WM_KEYDOWN 16", "WM_LBUTTONDOWN 0x5", "WM_KEYUP 16", "WM_LBUTTONUP 0x0"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DrainQueue();
        for (const Pushed& event : row.events) {
            if (event.key == button) {
                PushLeftButton(event.type);
            } else {
                PushKey(event.type, event.key, event.modifiers);
            }
        }
        EXPECT_EQ(TakeTranslated(window), row.expected);
    }
}

// A window that loses the focus sees no more releases: Shift, Ctrl and Alt held are let go.
TEST_F(WindowTest, LosingTheFocusLetsGoOfTheModifiers) {
    DrainQueue();
    // A hand-made key-down that never passes through the queue. Translating it shows the key state
    // of the moment: "A" while Shift is held, "a" once the focus is lost.
    const MSG keyA{window, WM_KEYDOWN, 'A', 1, 0, POINT{0, 0}};
    PushKey(SDL_KEYDOWN, SDLK_LSHIFT, KMOD_LSHIFT);
    EXPECT_EQ(TakeTranslated(window), std::vector<std::string>{"WM_KEYDOWN 16"});
    TranslateMessage(&keyA);
    EXPECT_EQ(TakeTranslated(window), std::vector<std::string>{"WM_CHAR A"});
    PushKey(SDL_KEYDOWN, SDLK_LCTRL, KMOD_LSHIFT | KMOD_LCTRL);
    PushKey(SDL_KEYDOWN, SDLK_LALT, KMOD_LSHIFT | KMOD_LCTRL | KMOD_LALT);
    // With Ctrl already held, Alt arrives as a plain WM_KEYDOWN, not as WM_SYSKEYDOWN, though its
    // Alt bit is set.
    EXPECT_EQ(TakeTranslated(window), (std::vector<std::string>{"WM_KEYDOWN 17", "WM_KEYDOWN 18 alt"}));
    // The high bit of GetKeyState tells whether the key is down. The low bit is the toggle, so the
    // mask keeps it out of the comparison.
    for (const int key : {VK_SHIFT, VK_CONTROL, VK_MENU}) EXPECT_NE(GetKeyState(key) & 0x8000, 0) << key;

    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    // The pushed event is still unread here, so clearing now loses nothing. The next peek reads it
    // and sends WM_KILLFOCUS straight to the procedure, which is why the taken list is empty while
    // received holds one entry.
    received.clear();
    EXPECT_EQ(TakeTranslated(window), std::vector<std::string>{});
    ASSERT_EQ(received.size(), 1U);
    EXPECT_EQ(received[0].message, WM_KILLFOCUS);
    for (const int key : {VK_SHIFT, VK_CONTROL, VK_MENU}) EXPECT_EQ(GetKeyState(key) & 0x8000, 0) << key;
    TranslateMessage(&keyA);
    EXPECT_EQ(TakeTranslated(window), std::vector<std::string>{"WM_CHAR a"});
}

// Moves coalesce as Windows coalesces them: a move waiting last becomes the next one; a click
// between two keeps both.
TEST_F(WindowTest, WaitingMouseMovesCoalesce) {
    DrainQueue();
    // This move is still last in the queue when the next arrives, so 10,20 is replaced by 30,40.
    // The click then stands between, and 50,60 becomes a message of its own.
    PushMotion(10, 20);
    PushMotion(30, 40);
    PushLeftButton(SDL_MOUSEBUTTONDOWN);
    PushMotion(50, 60);
    std::vector<std::string> taken;
    MSG msg{};
    while (PeekMessageA(&msg, window, 0, 0, PM_REMOVE) == TRUE) {
        taken.push_back(Describe(msg) + " at " + std::to_string(LOWORD(msg.lParam)) + "," +
                        std::to_string(HIWORD(msg.lParam)));
    }
    EXPECT_EQ(taken, (std::vector<std::string>{"WM_MOUSEMOVE 0x0 at 30,40", "WM_LBUTTONDOWN 0x1 at 5,5",
                                               "WM_MOUSEMOVE 0x1 at 50,60"}));
}

TEST_F(WindowTest, CreationSendsCreateThenTheClientSize) {
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    RECT client{};
    ASSERT_EQ(GetClientRect(window, &client), TRUE);
    // The offscreen driver has no window manager, hence no frame.
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);
    ASSERT_GE(received.size(), 2U);
    EXPECT_EQ(received[0].message, WM_CREATE);
    // Looks for the first WM_SIZE instead of expecting it at a fixed index, so other messages may
    // come between creation and sizing.
    const auto firstSize = std::find_if(received.begin(), received.end(),
                                        [](const Received& message) { return message.message == WM_SIZE; });
    ASSERT_NE(firstSize, received.end());
    EXPECT_EQ(firstSize->wParam, SIZE_RESTORED);
    // The client width is in the low word and the height in the high word: 640 by 480 gives
    // 0x01E00280.
    EXPECT_EQ(firstSize->lParam, MAKELPARAM(client.right, client.bottom));
}

TEST_F(WindowTest, MinimiseSendsZeroSizeAndRestoreTheSizeAgain) {
    ShowWindow(window, SW_SHOW);
    // Drops the size messages of creation and showing, so that the count below covers only the
    // minimise and the restore.
    received.clear();
    ShowWindow(window, SW_MINIMIZE);
    ShowWindow(window, SW_RESTORE);
    // Lets window events still waiting in SDL reach the procedure before counting. Exactly two
    // sizes are then expected, so a size reported twice would fail the test.
    DrainQueue();
    std::vector<Received> sizes;
    std::copy_if(received.begin(), received.end(), std::back_inserter(sizes),
                 [](const Received& message) { return message.message == WM_SIZE; });
    ASSERT_EQ(sizes.size(), 2U);
    EXPECT_EQ(sizes[0].wParam, SIZE_MINIMIZED);
    EXPECT_EQ(sizes[0].lParam, 0);
    EXPECT_EQ(sizes[1].wParam, SIZE_RESTORED);
    EXPECT_EQ(sizes[1].lParam, MAKELPARAM(640, 480));
}

TEST(PixelFormat, ChoosesTheClosestOffered) {
    struct Row {
        BYTE colorBits;
        BYTE depthBits;
        BYTE expectedColorBits;
        BYTE expectedDepthBits;
    };
    // Depth 32 falls to 24, the deepest expected here, and colour 16 rises to 24. A request for no
    // depth buffer gets none: 32/0 stays 32/0.
    const std::array rows{Row{24, 32, 24, 24}, Row{24, 24, 24, 24}, Row{24, 16, 24, 16},
                          Row{32, 32, 32, 24}, Row{16, 16, 24, 16}, Row{32, 0, 32, 0}};
    HDC screen = GetDC(nullptr);
    for (const Row& row : rows) {
        PIXELFORMATDESCRIPTOR request{};
        request.nSize = sizeof(request);
        request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
        request.cColorBits = row.colorBits;
        request.cDepthBits = row.depthBits;
        const int format = ChoosePixelFormat(screen, &request);
        ASSERT_GE(format, 1);
        PIXELFORMATDESCRIPTOR chosen{};
        // DescribePixelFormat returns the highest format index, or 0 on failure, so a valid choice
        // can be at most the returned value.
        ASSERT_GE(DescribePixelFormat(screen, format, sizeof(chosen), &chosen), format);
        // The braces turn each BYTE into an int; streamed as it is, it would print as a character.
        EXPECT_EQ(chosen.cColorBits, row.expectedColorBits) << int{row.colorBits} << "/" << int{row.depthBits};
        EXPECT_EQ(chosen.cDepthBits, row.expectedDepthBits) << int{row.colorBits} << "/" << int{row.depthBits};
        EXPECT_EQ(chosen.cAlphaBits, 0);
        EXPECT_EQ(chosen.cStencilBits, 0);
        EXPECT_NE(chosen.dwFlags & PFD_DOUBLEBUFFER, 0U);
    }
}

TEST_F(WindowTest, ContextDrawsIntoTheBackBufferAndIsReleased) {
    ASSERT_NE(renderContext, nullptr);
    ASSERT_EQ(wglGetCurrentContext(), renderContext);
    glClearColor(0.25F, 0.5F, 0.75F, 1.0F);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The pixel is read before SwapBuffers, because the back buffer's content is undefined after a
    // swap.
    glReadBuffer(GL_BACK);
    std::array<GLubyte, 4> pixel{};
    glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    // A clear value is scaled to 0..255: 0.25 gives 63.75, 0.5 gives 127.5 and 0.75 gives 191.25.
    // The tolerance of 1 allows either rounding.
    EXPECT_NEAR(pixel[0], 64, 1);
    EXPECT_NEAR(pixel[1], 128, 1);
    EXPECT_NEAR(pixel[2], 191, 1);
    EXPECT_EQ(SwapBuffers(windowDc), TRUE);

    // A null context releases the current one without deleting it, so renderContext stays valid
    // for TearDown.
    EXPECT_EQ(wglMakeCurrent(windowDc, nullptr), TRUE);
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_EQ(SwapBuffers(nullptr), FALSE);
}

TEST_F(WindowTest, KeysArriveAsVirtualKeysAndAltF4Closes) {
    DrainQueue();
    PushKey(SDL_KEYDOWN, SDLK_a, KMOD_NONE);
    PushKey(SDL_KEYUP, SDLK_a, KMOD_NONE);
    MSG msg{};
    ASSERT_EQ(PeekMessageA(&msg, window, 0, 0, PM_REMOVE), TRUE);
    EXPECT_EQ(msg.message, WM_KEYDOWN);
    // The virtual key of a letter is its capital, 65, although SDLK_a is the small letter's code,
    // 97.
    EXPECT_EQ(msg.wParam, WPARAM{'A'});
    EXPECT_EQ(LOWORD(msg.lParam), 1);
    ASSERT_EQ(PeekMessageA(&msg, window, 0, 0, PM_REMOVE), TRUE);
    EXPECT_EQ(msg.message, WM_KEYUP);

    // No Alt key is pushed: the event's own modifier is enough to make this a WM_SYSKEYDOWN.
    PushKey(SDL_KEYDOWN, SDLK_F4, KMOD_LALT);
    ASSERT_EQ(PeekMessageA(&msg, window, 0, 0, PM_REMOVE), TRUE);
    EXPECT_EQ(msg.message, WM_SYSKEYDOWN);
    EXPECT_EQ(msg.wParam, WPARAM{VK_F4});
    received.clear();
    // Dispatching hands the key to RecordingProcedure and from there to DefWindowProcA, which
    // turns Alt+F4 into a close. The loop dispatches whatever that queues, so the test holds
    // whether WM_CLOSE is sent at once or arrives through the queue.
    DispatchMessageA(&msg);
    while (PeekMessageA(&msg, window, 0, 0, PM_REMOVE) == TRUE) DispatchMessageA(&msg);
    const bool closed = std::any_of(received.begin(), received.end(),
                                    [](const Received& message) { return message.message == WM_CLOSE; });
    EXPECT_TRUE(closed);
}

TEST_F(WindowTest, WindowManagersCloseArrivesAsClose) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    event.window.windowID = SdlWindowId();
    SDL_PushEvent(&event);
    received.clear();
    // DrainQueue dispatches nothing, so a recorded WM_CLOSE shows that the layer sent it to the
    // procedure while reading SDL's events.
    DrainQueue();
    ASSERT_EQ(received.size(), 1U);
    EXPECT_EQ(received[0].message, WM_CLOSE);
}

}  // namespace
