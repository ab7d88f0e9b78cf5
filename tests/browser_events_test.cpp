// The browser backend's events (platform/browser/events.cpp) built natively, over stand-ins
// for its listeners (events.js) and for the emulation's events.h, which record. Events queued
// as the listeners queue them, with the numbers the backend gave the listeners when they
// started, reach the emulation one call each: the virtual key, the buttons, the wheel's
// notches, the modifiers, the canvas's new size. The browser cases check the listeners
// themselves in each engine (tests/web/cases.mjs).
#include "events.h"
#include "platform_messages.h"
#include "web_backend.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

namespace {

// What helvane_web_listen was given, in its order.
struct Given {
    int close, key, move, button, wheel, focusGained, focusLost, resized;
    int shift, control, alt, capsLock;
};
Given given{};
bool listening = false;

// An event as the listeners queue it: [kind, a, b, c, d, modifiers], a key's a its code.
struct Queued {
    std::array<int, 6> ints;
    std::string code;
};
std::deque<Queued> queued;
int intsAsked = 0;

NativeWindow theWindow;
bool windowThere = true;
std::vector<std::string> reported;

std::string Modifiers(const KeyModifiers& m) {
    return std::string(m.shift ? " shift" : "") + (m.control ? " control" : "") + (m.alt ? " alt" : "") +
           (m.capsLock ? " caps" : "");
}

void Record(NativeWindow* window, const std::string& what) {
    reported.push_back(window == &theWindow ? what : "another window: " + what);
}

}  // namespace

// events.js, as the listeners behave.
extern "C" {
void helvane_web_listen(int closeKind, int keyKind, int moveKind, int buttonKind, int wheelKind, int focusGainedKind,
                        int focusLostKind, int resizedKind, int shiftBit, int controlBit, int altBit, int capsLockBit) {
    given = Given{closeKind, keyKind,    moveKind, buttonKind, wheelKind, focusGainedKind, focusLostKind, resizedKind,
                  shiftBit,  controlBit, altBit,   capsLockBit};
    listening = true;
}

int helvane_web_next_event(int* event, int ints, char* code, int codeSize) {
    intsAsked = ints;
    if (queued.empty()) return 0;
    const Queued next = queued.front();
    queued.pop_front();
    for (int i = 0; i < ints; i++) event[i] = i < 6 ? next.ints[static_cast<size_t>(i)] : 0;
    std::snprintf(code, static_cast<size_t>(codeSize), "%s", next.code.c_str());
    return 1;
}

int helvane_web_pointer_x() { return 0; }
int helvane_web_pointer_y() { return 0; }
int helvane_web_has_focus() { return 0; }
}

// The rest of the backend that events.cpp calls.
NativeWindow* TheNativeWindow() {
    return windowThere ? &theWindow : nullptr;
}
void SetCanvasBufferSize(int width, int height) {
    reported.push_back("buffer " + std::to_string(width) + " x " + std::to_string(height));
}
void StartStepBeforeFirstFrame() {}

// The emulation's side, recorded.
namespace events {
void WindowClosed(NativeWindow* window) { Record(window, "closed"); }
void WindowMinimized(NativeWindow* window) { Record(window, "minimized"); }
void WindowRestored(NativeWindow* window) { Record(window, "restored"); }
void WindowResized(NativeWindow* window) { Record(window, "resized"); }
void WindowFrameMayHaveChanged(NativeWindow* window) { Record(window, "frame"); }
void WindowFocusGained(NativeWindow* window) { Record(window, "focus gained"); }
void WindowFocusLost(NativeWindow* window) { Record(window, "focus lost"); }
void Key(NativeWindow* window, int virtualKey, bool pressed, bool repeat, const KeyModifiers& modifiers) {
    Record(window, "key " + std::to_string(virtualKey) + (pressed ? " down" : " up") + (repeat ? " repeat" : "") +
                       Modifiers(modifiers));
}
void MouseMoved(NativeWindow* window, int x, int y, const KeyModifiers& modifiers) {
    Record(window, "move " + std::to_string(x) + " " + std::to_string(y) + Modifiers(modifiers));
}
void MouseButton(NativeWindow* window, int button, bool pressed, int x, int y, const KeyModifiers& modifiers) {
    Record(window, "button " + std::to_string(button) + (pressed ? " down " : " up ") + std::to_string(x) + " " +
                       std::to_string(y) + Modifiers(modifiers));
}
void MouseWheel(NativeWindow* window, int notches, const KeyModifiers& modifiers) {
    Record(window, "wheel " + std::to_string(notches) + Modifiers(modifiers));
}
}  // namespace events

namespace {

class BrowserEvents : public ::testing::Test {
protected:
    void SetUp() override {
        queued.clear();
        reported.clear();
        windowThere = true;
        listening = false;
        ListenToPage();
        ASSERT_TRUE(listening);
    }

    // Each queued as the listeners queue it, then taken as the program takes them between frames.
    std::vector<std::string> Pump(const std::vector<Queued>& events) {
        queued.assign(events.begin(), events.end());
        backend::PumpEvents();
        EXPECT_TRUE(queued.empty());
        EXPECT_EQ(intsAsked, 6) << "the listeners queue six ints an event";
        return reported;
    }
};

// The numbers the listeners are given tell every kind and every modifier apart.
TEST_F(BrowserEvents, TheListenersAreGivenDistinctKindsAndOneBitPerModifier) {
    const std::vector<int> kinds{given.close, given.key,         given.move,      given.button,
                                 given.wheel, given.focusGained, given.focusLost, given.resized};
    for (size_t i = 0; i < kinds.size(); i++) {
        EXPECT_NE(kinds[i], 0) << "kind " << i << " is no event";
        for (size_t j = i + 1; j < kinds.size(); j++) EXPECT_NE(kinds[i], kinds[j]) << "kinds " << i << " and " << j;
    }
    const std::vector<int> bits{given.shift, given.control, given.alt, given.capsLock};
    int all = 0;
    for (const int bit : bits) {
        EXPECT_TRUE(bit > 0 && (bit & (bit - 1)) == 0) << bit << " is not one bit";
        EXPECT_EQ(all & bit, 0) << bit << " is another modifier's too";
        all |= bit;
    }
}

// One event of each kind, in the listeners' own order, reaches the emulation as Windows has it.
TEST_F(BrowserEvents, EachKindReachesTheEmulationInOrder) {
    const Given& g = given;
    const auto pumped = Pump({
        {{g.key, 0, 1, 0, 0, 0}, "KeyA"},
        {{g.key, 0, 1, 1, 0, g.shift}, "KeyA"},
        {{g.key, 0, 0, 0, 0, 0}, "Semicolon"},
        // A key the map does not know is dropped.
        {{g.key, 0, 1, 0, 0, 0}, "MediaPlayPause"},
        {{g.key, 0, 1, 0, 0, g.alt}, "F4"},
        {{g.move, 12, 34, 0, 0, g.control}, ""},
        {{g.button, 1, 1, 5, 6, 0}, ""},
        {{g.button, 3, 0, 7, 8, g.shift | g.capsLock}, ""},
        {{g.wheel, -2, 0, 0, 0, g.alt | g.control}, ""},
        {{g.focusLost, 0, 0, 0, 0, 0}, ""},
        {{g.focusGained, 0, 0, 0, 0, 0}, ""},
        {{g.resized, 960, 720, 0, 0, 0}, ""},
        {{g.close, 0, 0, 0, 0, 0}, ""},
    });
    const std::vector<std::string> expected{
        "key " + std::to_string('A') + " down",
        "key " + std::to_string('A') + " down repeat shift",
        "key " + std::to_string(VK_OEM_1) + " up",
        "key " + std::to_string(VK_F4) + " down alt",
        "move 12 34 control",
        "button 1 down 5 6",
        "button 3 up 7 8 shift caps",
        "wheel -2 control alt",
        "focus lost",
        "focus gained",
        "buffer 960 x 720",
        "resized",
        "closed",
    };
    EXPECT_EQ(pumped, expected);
}

// Every modifier bit, alone and all together, as the key's modifiers.
TEST_F(BrowserEvents, EveryModifierBitIsItsModifier) {
    const Given& g = given;
    const auto pumped = Pump({
        {{g.key, 0, 1, 0, 0, g.shift}, "KeyB"},
        {{g.key, 0, 1, 0, 0, g.control}, "KeyB"},
        {{g.key, 0, 1, 0, 0, g.alt}, "KeyB"},
        {{g.key, 0, 1, 0, 0, g.capsLock}, "KeyB"},
        {{g.key, 0, 1, 0, 0, g.shift | g.control | g.alt | g.capsLock}, "KeyB"},
    });
    const std::string b = "key " + std::to_string('B') + " down";
    EXPECT_EQ(pumped, (std::vector<std::string>{b + " shift", b + " control", b + " alt", b + " caps",
                                                b + " shift control alt caps"}));
}

// Without a window (none made yet, or destroyed) the queue is still emptied, and nothing reported.
TEST_F(BrowserEvents, WithoutAWindowEventsAreTakenAndDropped) {
    windowThere = false;
    const Given& g = given;
    EXPECT_TRUE(Pump({{{g.key, 0, 1, 0, 0, 0}, "KeyA"}, {{g.close, 0, 0, 0, 0, 0}, ""}}).empty());
}

}  // namespace
