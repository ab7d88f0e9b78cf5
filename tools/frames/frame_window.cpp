/*
 * Makes a window with an OpenGL context for drawing frames off the program's own loop, reads the
 * back buffer into memory and saves such pixels as picture files. The constructor fills a shared
 * pixel format, which the window procedure applies while the window is being created; the context
 * is made after that. Callers draw between setting the program's state and reading back, and the
 * bottom-first rows are turned over only on saving.
 */
#include "tools/frames/frame_window.h"

#include <cstdio>

#include "scene/logo_cube.h"

namespace {

constexpr char kClassName[] = "HelvaneFrameWindow";

// The pixel format the window being made takes: set in its WM_CREATE, as the program's window
// sets its own there (a window the Linux layer sees leave WM_CREATE without one gets the
// default format, and keeps it).
PIXELFORMATDESCRIPTOR creating = {};

// Takes its format from the shared `creating`, so the constructor must fill that before
// CreateWindowExA, and windows must be made one at a time.
LRESULT CALLBACK FrameWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        HDC dc = GetDC(window);
        SetPixelFormat(dc, ChoosePixelFormat(dc, &creating), &creating);
        ReleaseDC(window, dc);
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// A class name can be registered only once per process, so later windows reuse the first
// registration.
void RegisterTestClass(HINSTANCE instance) {
    static bool registered = false;
    if (registered) {
        return;
    }
    WNDCLASSA wc = {};
    wc.lpfnWndProc = FrameWindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = kClassName;
    RegisterClassA(&wc);
    registered = true;
}

}  // namespace

FrameWindow::FrameWindow(int w, int h, bool withAlpha) : width(w), height(h), alpha(withAlpha) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    RegisterTestClass(instance);
    creating = {};
    creating.nSize = static_cast<WORD>(sizeof(creating));
    creating.nVersion = 1;
    creating.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    creating.iPixelType = PFD_TYPE_RGBA;
    creating.cColorBits = alpha ? 32 : 24;
    creating.cAlphaBits = alpha ? 8 : 0;
    creating.cDepthBits = 24;
    creating.iLayerType = PFD_MAIN_PLANE;
    // WM_CREATE is handled before this call returns, so the format is already set when
    // wglCreateContext needs it.
    window = CreateWindowExA(0, kClassName, "test", WS_POPUP, 0, 0, width, height, nullptr, nullptr, instance,
                             nullptr);
    // The handles stay null and `current` false, so the destructor has nothing to release.
    if (window == nullptr) {
        return;
    }
    dc = GetDC(window);
    context = wglCreateContext(dc);
    current = context != nullptr && wglMakeCurrent(dc, context) != FALSE;
    ShowWindow(window, SW_SHOW);
    glViewport(0, 0, width, height);
}

FrameWindow::~FrameWindow() {
    if (context != nullptr) {
        // The context is released before it is deleted, and both come before the DC and window it
        // draws to.
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(context);
    }
    if (window != nullptr) {
        ReleaseDC(window, dc);
        // The default procedure destroys a window on WM_CLOSE, as the program's is.
        DefWindowProcA(window, WM_CLOSE, 0, 0);
    }
}

void FrameWindow::UseProgramState() const {
    SetSceneProjection(width, height);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    SetSceneGlState();
}

int FrameWindow::AlphaBits() const {
    GLint bits = 0;
    glGetIntegerv(GL_ALPHA_BITS, &bits);
    return bits;
}

std::vector<std::uint8_t> FrameWindow::ReadBackBuffer() const {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                                     static_cast<std::size_t>(Channels()));
    glFinish();
    glReadBuffer(GL_BACK);
    // Rows must be packed tightly: at width 5 an RGB row is 15 bytes, which the default alignment
    // of 4 would pad to 16, past the buffer's size.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, alpha ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

Pixel PixelAt(const std::vector<std::uint8_t>& rgb, int width, int x, int y) {
    // For 3-byte pixels only: at width 4, (1, 2) starts at byte (2 * 4 + 1) * 3 = 27.
    const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    return {rgb[at], rgb[at + 1], rgb[at + 2]};
}

void SavePpm(const char* path, const std::vector<std::uint8_t>& pixels, int width, int height, int channels) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        return;
    }
    if (channels == 4) {
        std::fprintf(file, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", width, height);
    } else {
        std::fprintf(file, "P6\n%d %d\n255\n", width, height);
    }
    const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    for (int row = height - 1; row >= 0; --row) {
        std::fwrite(pixels.data() + static_cast<std::size_t>(row) * rowBytes, 1, rowBytes, file);
    }
    std::fclose(file);
}
