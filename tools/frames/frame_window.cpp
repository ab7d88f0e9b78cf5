#include "tools/frames/frame_window.h"

#include <cstdio>

#include "scene/logo_cube.h"

namespace {

constexpr char kClassName[] = "HelvaneFrameWindow";

void RegisterTestClass(HINSTANCE instance) {
    static bool registered = false;
    if (registered) {
        return;
    }
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = instance;
    wc.lpszClassName = kClassName;
    RegisterClassA(&wc);
    registered = true;
}

}  // namespace

FrameWindow::FrameWindow(int w, int h) : width(w), height(h) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    RegisterTestClass(instance);
    window = CreateWindowExA(0, kClassName, "test", WS_POPUP, 0, 0, width, height, nullptr, nullptr, instance,
                             nullptr);
    if (window == nullptr) {
        return;
    }
    dc = GetDC(window);
    PIXELFORMATDESCRIPTOR pfd = {};
    pfd.nSize = static_cast<WORD>(sizeof(pfd));
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 24;
    pfd.cDepthBits = 24;
    pfd.iLayerType = PFD_MAIN_PLANE;
    SetPixelFormat(dc, ChoosePixelFormat(dc, &pfd), &pfd);
    context = wglCreateContext(dc);
    current = context != nullptr && wglMakeCurrent(dc, context) != FALSE;
    ShowWindow(window, SW_SHOW);
    glViewport(0, 0, width, height);
}

FrameWindow::~FrameWindow() {
    if (context != nullptr) {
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

std::vector<std::uint8_t> FrameWindow::ReadBackBuffer() const {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    glFinish();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
}

Pixel PixelAt(const std::vector<std::uint8_t>& rgb, int width, int x, int y) {
    const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    return {rgb[at], rgb[at + 1], rgb[at + 2]};
}

void SavePpm(const char* path, const std::vector<std::uint8_t>& rgb, int width, int height) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        return;
    }
    std::fprintf(file, "P6\n%d %d\n255\n", width, height);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    for (int row = height - 1; row >= 0; --row) {
        std::fwrite(rgb.data() + static_cast<std::size_t>(row) * rowBytes, 1, rowBytes, file);
    }
    std::fclose(file);
}
