// The two key maps, the SDL backend's and the browser's, checked against one table: a key gives
// the program the same virtual-key code on the desktop and on the page.
#include "platform.h"
#include "platform_messages.h"
#include "sdl/key_map.h"
#include "browser/key_map.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <string_view>

namespace {

// Holds one table that pairs an SDL key code and a browser key name with the virtual-key code both
// must give. The first test sends each row through both maps, so a difference between desktop and
// page shows as a failure on one side. The second test covers the browser's map alone, with names
// that must be refused and names that the table leaves out. The table is constant, so a new key
// needs only a new row.
struct Key {
    SDL_Keycode sdl;
    std::string_view browserCode;  // KeyboardEvent.code
    // Letters and digits use their upper-case character as the code, and 0 means that the key has
    // none. Several keys may share a code: both Shift keys expect VK_SHIFT, and both Enter keys
    // VK_RETURN.
    int virtualKey;
};

// The keys as a US keyboard has them; the punctuation is where browsers' keyCodes differ.
constexpr std::array keys{
    Key{SDLK_a, "KeyA", 'A'},
    Key{SDLK_z, "KeyZ", 'Z'},
    Key{SDLK_0, "Digit0", '0'},
    Key{SDLK_9, "Digit9", '9'},
    Key{SDLK_F1, "F1", VK_F1},
    Key{SDLK_F4, "F4", VK_F4},
    Key{SDLK_F10, "F10", VK_F10},
    Key{SDLK_F12, "F12", VK_F12},
    Key{SDLK_LEFT, "ArrowLeft", VK_LEFT},
    Key{SDLK_UP, "ArrowUp", VK_UP},
    Key{SDLK_RIGHT, "ArrowRight", VK_RIGHT},
    Key{SDLK_DOWN, "ArrowDown", VK_DOWN},
    Key{SDLK_ESCAPE, "Escape", VK_ESCAPE},
    Key{SDLK_RETURN, "Enter", VK_RETURN},
    Key{SDLK_KP_ENTER, "NumpadEnter", VK_RETURN},
    Key{SDLK_SPACE, "Space", VK_SPACE},
    Key{SDLK_TAB, "Tab", VK_TAB},
    Key{SDLK_BACKSPACE, "Backspace", VK_BACK},
    Key{SDLK_LSHIFT, "ShiftLeft", VK_SHIFT},
    Key{SDLK_RSHIFT, "ShiftRight", VK_SHIFT},
    Key{SDLK_LCTRL, "ControlLeft", VK_CONTROL},
    Key{SDLK_RCTRL, "ControlRight", VK_CONTROL},
    Key{SDLK_LALT, "AltLeft", VK_MENU},
    Key{SDLK_RALT, "AltRight", VK_MENU},
    Key{SDLK_CAPSLOCK, "CapsLock", VK_CAPITAL},
    Key{SDLK_PAUSE, "Pause", VK_PAUSE},
    Key{SDLK_INSERT, "Insert", VK_INSERT},
    Key{SDLK_DELETE, "Delete", VK_DELETE},
    Key{SDLK_HOME, "Home", VK_HOME},
    Key{SDLK_END, "End", VK_END},
    Key{SDLK_PAGEUP, "PageUp", VK_PRIOR},
    Key{SDLK_PAGEDOWN, "PageDown", VK_NEXT},
    Key{SDLK_PRINTSCREEN, "PrintScreen", VK_SNAPSHOT},
    Key{SDLK_LGUI, "MetaLeft", VK_LWIN},
    Key{SDLK_RGUI, "MetaRight", VK_RWIN},
    Key{SDLK_APPLICATION, "ContextMenu", VK_APPS},
    Key{SDLK_KP_0, "Numpad0", VK_NUMPAD0},
    Key{SDLK_KP_1, "Numpad1", VK_NUMPAD0 + 1},
    Key{SDLK_KP_9, "Numpad9", VK_NUMPAD0 + 9},
    Key{SDLK_KP_MULTIPLY, "NumpadMultiply", VK_MULTIPLY},
    Key{SDLK_KP_PLUS, "NumpadAdd", VK_ADD},
    Key{SDLK_KP_MINUS, "NumpadSubtract", VK_SUBTRACT},
    Key{SDLK_KP_PERIOD, "NumpadDecimal", VK_DECIMAL},
    Key{SDLK_KP_DIVIDE, "NumpadDivide", VK_DIVIDE},
    Key{SDLK_NUMLOCKCLEAR, "NumLock", VK_NUMLOCK},
    Key{SDLK_SCROLLLOCK, "ScrollLock", VK_SCROLL},
    Key{SDLK_SEMICOLON, "Semicolon", VK_OEM_1},
    Key{SDLK_EQUALS, "Equal", VK_OEM_PLUS},
    Key{SDLK_COMMA, "Comma", VK_OEM_COMMA},
    Key{SDLK_MINUS, "Minus", VK_OEM_MINUS},
    Key{SDLK_PERIOD, "Period", VK_OEM_PERIOD},
    Key{SDLK_SLASH, "Slash", VK_OEM_2},
    Key{SDLK_BACKQUOTE, "Backquote", VK_OEM_3},
    Key{SDLK_LEFTBRACKET, "BracketLeft", VK_OEM_4},
    Key{SDLK_BACKSLASH, "Backslash", VK_OEM_5},
    Key{SDLK_RIGHTBRACKET, "BracketRight", VK_OEM_6},
    Key{SDLK_QUOTE, "Quote", VK_OEM_7},
    // Keys neither map gives the program.
    Key{SDLK_UNKNOWN, "", 0},
    Key{SDLK_AUDIOPLAY, "MediaPlayPause", 0},
};

TEST(KeyMaps, GiveTheSameVirtualKeyOnTheDesktopAndThePage) {
    for (const Key& key : keys) {
        // These checks do not stop the loop, so one run lists every key that differs, with the
        // side at fault named in the message.
        EXPECT_EQ(VirtualKeyFromSdl(key.sdl), key.virtualKey) << "SDL: " << SDL_GetKeyName(key.sdl);
        EXPECT_EQ(VirtualKeyFromCode(key.browserCode), key.virtualKey) << "browser: " << key.browserCode;
    }
}

// Names that only look like a key's: the browser's map takes none of them.
TEST(KeyMaps, TheBrowsersMapTakesOnlyWholeNames) {
    // Each name breaks a rule in its own way: a prefix with nothing after it, a character too
    // many, the wrong case, a leading zero as in F01, or a number out of range, such as F0 and F13
    // on either side of F1 to F12. A map that compared only the start of a name would let some of
    // them through.
    for (const std::string_view code : {"Key", "KeyAB", "Keya", "Digit", "Digit10", "F", "F0", "F01", "F13", "F1x",
                                        "Numpad", "Numpad10", "arrowup", "Enter ", "IntlRo"}) {
        // A refused name gives 0, the same answer as a key without a code.
        EXPECT_EQ(VirtualKeyFromCode(code), 0) << code;
    }
    // This key has no row in the table, so only the browser's side is checked.
    EXPECT_EQ(VirtualKeyFromCode("IntlBackslash"), VK_OEM_102);
    // OSLeft is a second name for the key that the table lists as MetaLeft, and both must give
    // VK_LWIN.
    EXPECT_EQ(VirtualKeyFromCode("OSLeft"), VK_LWIN);
}

}  // namespace
