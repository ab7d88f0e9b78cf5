// Implemented: DefWindowProcA, the default handling of the messages a window procedure passes
// on: WM_CLOSE destroys the window; Alt+F4 (a WM_SYSKEYDOWN of VK_F4 whose lParam says Alt is
// held) posts WM_SYSCOMMAND SC_CLOSE, which sends WM_CLOSE; everything else returns 0.
// Where this differs from Windows: docs/platform-layer.md, "The message queue".
#include "message_queue.h"
#include "platform_layer_calls.h"
#include "platform_messages.h"

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_SYSKEYDOWN:
        if (wParam == VK_F4 && (lParam & kKeyAltHeld) != 0) PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits of a system command are Windows' own.
        if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageA(window, WM_CLOSE, 0, 0);
        return 0;
    default:
        return 0;
    }
}
