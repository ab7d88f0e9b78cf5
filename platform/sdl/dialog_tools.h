// Private to the SDL2 backend: the box shown by a desktop's dialog tool, where SDL's own box is
// not the one to show (on Wayland).
#pragma once

// Shows the box as zenity's (GNOME's) or else yad's error dialog, with the program's text as it
// is and one OK button, on the Wayland display; returns once it is closed. Neither tool has a
// box without an icon, so a box that asks for none has the error icon too. False when neither
// tool could be run.
bool ShowDialogToolBox(const char* text, const char* caption);
