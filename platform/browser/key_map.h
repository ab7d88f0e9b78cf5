// Private to the browser backend: the browser's key names to Windows virtual-key codes.
#pragma once

#include <string_view>

// The virtual-key code Windows reports for the key whose KeyboardEvent.code is `code` (the
// key's place on the keyboard, named as on a US layout: "KeyA", "Semicolon", "ArrowUp"), or 0
// for keys the layer does not map. The code is the same in every browser, where keyCode is
// not (";", "=" and "-" are 59, 61 and 173 in some browsers and 186, 187 and 189 in others).
int VirtualKeyFromCode(std::string_view code);
