// Implemented: KeyboardEvent.code to Windows virtual-key codes for letters, digits, F1-F12,
// arrows, editing and navigation keys, modifiers, the keypad and US punctuation: the keys the
// SDL backend maps, so that a key gives the program the same code on the desktop and the page.
// No browser call: the native tests check it beside the SDL map.
// Where this differs from Windows: docs/platform-layer.md, "The browser".
#include "key_map.h"

#include "platform.h"
#include "platform_messages.h"

#include <array>

namespace {

struct NamedKey {
    std::string_view code;
    int virtualKey;
};

constexpr std::array namedKeys{
    NamedKey{"Backspace", VK_BACK},       NamedKey{"Tab", VK_TAB},
    NamedKey{"Enter", VK_RETURN},         NamedKey{"NumpadEnter", VK_RETURN},
    NamedKey{"ShiftLeft", VK_SHIFT},      NamedKey{"ShiftRight", VK_SHIFT},
    NamedKey{"ControlLeft", VK_CONTROL},  NamedKey{"ControlRight", VK_CONTROL},
    NamedKey{"AltLeft", VK_MENU},         NamedKey{"AltRight", VK_MENU},
    NamedKey{"Pause", VK_PAUSE},          NamedKey{"CapsLock", VK_CAPITAL},
    NamedKey{"Escape", VK_ESCAPE},        NamedKey{"Space", VK_SPACE},
    NamedKey{"PageUp", VK_PRIOR},         NamedKey{"PageDown", VK_NEXT},
    NamedKey{"End", VK_END},              NamedKey{"Home", VK_HOME},
    NamedKey{"ArrowLeft", VK_LEFT},       NamedKey{"ArrowUp", VK_UP},
    NamedKey{"ArrowRight", VK_RIGHT},     NamedKey{"ArrowDown", VK_DOWN},
    NamedKey{"PrintScreen", VK_SNAPSHOT}, NamedKey{"Insert", VK_INSERT},
    NamedKey{"Delete", VK_DELETE},        NamedKey{"MetaLeft", VK_LWIN},
    NamedKey{"MetaRight", VK_RWIN},       NamedKey{"OSLeft", VK_LWIN},  // older browsers' names
    NamedKey{"OSRight", VK_RWIN},         NamedKey{"ContextMenu", VK_APPS},
    NamedKey{"NumpadMultiply", VK_MULTIPLY}, NamedKey{"NumpadAdd", VK_ADD},
    NamedKey{"NumpadSubtract", VK_SUBTRACT}, NamedKey{"NumpadDecimal", VK_DECIMAL},
    NamedKey{"NumpadDivide", VK_DIVIDE},  NamedKey{"NumLock", VK_NUMLOCK},
    NamedKey{"ScrollLock", VK_SCROLL},    NamedKey{"Semicolon", VK_OEM_1},
    NamedKey{"Equal", VK_OEM_PLUS},       NamedKey{"Comma", VK_OEM_COMMA},
    NamedKey{"Minus", VK_OEM_MINUS},      NamedKey{"Period", VK_OEM_PERIOD},
    NamedKey{"Slash", VK_OEM_2},          NamedKey{"Backquote", VK_OEM_3},
    NamedKey{"BracketLeft", VK_OEM_4},    NamedKey{"Backslash", VK_OEM_5},
    NamedKey{"BracketRight", VK_OEM_6},   NamedKey{"Quote", VK_OEM_7},
    NamedKey{"IntlBackslash", VK_OEM_102},
};

// `code` is `prefix` followed by one character from `first` to `last`: that character.
char SuffixIn(std::string_view code, std::string_view prefix, char first, char last) {
    if (code.size() != prefix.size() + 1 || !code.starts_with(prefix)) return 0;
    const char suffix = code.back();
    return suffix >= first && suffix <= last ? suffix : 0;
}

// "F1" to "F12".
int FunctionKey(std::string_view code) {
    if (code.size() < 2 || code.size() > 3 || code[0] != 'F') return 0;
    int number = 0;
    for (const char digit : code.substr(1)) {
        if (digit < '0' || digit > '9') return 0;
        number = number * 10 + (digit - '0');
    }
    return number >= 1 && number <= 12 && code[1] != '0' ? VK_F1 + number - 1 : 0;
}

int VirtualKeyFromRange(std::string_view code) {
    if (const char letter = SuffixIn(code, "Key", 'A', 'Z')) return letter;
    if (const char digit = SuffixIn(code, "Digit", '0', '9')) return digit;
    if (const char digit = SuffixIn(code, "Numpad", '0', '9')) return VK_NUMPAD0 + (digit - '0');
    return FunctionKey(code);
}

}  // namespace

int VirtualKeyFromCode(std::string_view code) {
    if (const int fromRange = VirtualKeyFromRange(code)) return fromRange;
    for (const NamedKey& key : namedKeys) {
        if (key.code == code) return key.virtualKey;
    }
    return 0;
}
