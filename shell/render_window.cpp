#include "shell/render_window.h"

#include "scene/logo_cube.h"

RenderWindow mainWindow;

PIXELFORMATDESCRIPTOR pixelFormat = {
    static_cast<WORD>(sizeof(PIXELFORMATDESCRIPTOR)),
    1,
    PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER,
    PFD_TYPE_RGBA,
    0,                 // cColorBits: the screen's depth, filled in on first use
    0, 0, 0, 0, 0, 0,  // colour bits and shifts: any
    0, 0,              // no alpha
    0, 0, 0, 0, 0,     // no accumulation buffer
    0,                 // cDepthBits: same as cColorBits, filled in on first use
    0,                 // no stencil
    0,                 // no auxiliary buffers
    PFD_MAIN_PLANE,
    0, 0, 0, 0,
};

HWND RenderWindow::windowHandle = nullptr;
HDC RenderWindow::deviceContext = nullptr;
HGLRC RenderWindow::renderContext = nullptr;
int RenderWindow::clientWidth = 0;
int RenderWindow::clientHeight = 0;
bool RenderWindow::keyStates[RenderWindow::kKeyCount] = {};
int RenderWindow::mouseX = 0;
int RenderWindow::mouseY = 0;
KeyHook RenderWindow::keyDownHook = nullptr;
KeyHook RenderWindow::keyUpHook = nullptr;
MouseMoveHook RenderWindow::mouseMoveHook = nullptr;
MouseButtonHook RenderWindow::mouseButtonHook = nullptr;
StartupFailure RenderWindow::startupFailure = StartupFailure::None;

namespace {

constexpr char kClassName[] = "ZidoriDAR";

int ScreenColorDepth() {
    HDC screen = GetDC(nullptr);
    const int bits = GetDeviceCaps(screen, BITSPIXEL);
    ReleaseDC(nullptr, screen);
    return bits;
}

}  // namespace

bool ApplyPixelFormat(HDC dc) {
    static bool depthsKnown = false;
    if (!depthsKnown) {
        const BYTE bits = static_cast<BYTE>(ScreenColorDepth());
        pixelFormat.cColorBits = bits;
        pixelFormat.cDepthBits = bits;
        depthsKnown = true;
    }
    const int index = ChoosePixelFormat(dc, &pixelFormat);
    return index != 0 && SetPixelFormat(dc, index, &pixelFormat) != FALSE;
}

bool RenderWindow::Create(const char* title, int width, int height, bool fullscreen, HICON icon,
                          HCURSOR cursor) {
    startupFailure = StartupFailure::None;
    HINSTANCE instance = GetModuleHandleA(nullptr);

    WNDCLASSA wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = WindowProc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = instance;
    wc.hIcon = icon;
    wc.hCursor = cursor;
    wc.hbrBackground = nullptr;  // the frame hook paints every pixel
    wc.lpszMenuName = nullptr;
    wc.lpszClassName = kClassName;
    RegisterClassA(&wc);

    DWORD style = WS_OVERLAPPEDWINDOW;
    if (fullscreen) {
        SwitchDisplayMode(width, height);
        style = WS_POPUPWINDOW;
    }

    // WM_CREATE arrives inside this call and makes the rendering context current.
    windowHandle = CreateWindowExA(0, kClassName, title, style, 0, 0, width, height, nullptr, nullptr, instance,
                                   nullptr);
    if (windowHandle == nullptr && startupFailure == StartupFailure::None) {
        startupFailure = StartupFailure::NoWindow;
    }
    if (startupFailure != StartupFailure::None) {
        // Nothing could be drawn: say which part is missing instead of running on unseen.
        ReportStartupFailure(StartupFailureText(startupFailure));
        return false;
    }

    // The first WM_SIZE has set viewport and projection by the end of this.
    ShowWindow(windowHandle, SW_SHOW);
    UpdateWindow(windowHandle);
    glLoadIdentity();

    SetInputHooks(nullptr, nullptr, nullptr, nullptr);
    return true;
}

void RenderWindow::ReportStartupFailure(const char* text) {
    // A window that failed after WM_CREATE has been destroyed, and its WM_DESTROY posted a
    // quit. The box's own message loop would take that quit and end before it was seen.
    MSG quit;
    PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    MessageBoxA(nullptr, text, "Error", MB_ICONERROR);
}

void RenderWindow::SwitchDisplayMode(int width, int height) {
    DEVMODEA dev = {};
    dev.dmSize = static_cast<WORD>(sizeof(dev));
    dev.dmPelsWidth = static_cast<DWORD>(width);
    dev.dmPelsHeight = static_cast<DWORD>(height);
    dev.dmBitsPerPel = static_cast<DWORD>(ScreenColorDepth());
    dev.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    if (ChangeDisplaySettingsA(&dev, CDS_FULLSCREEN) != DISP_CHANGE_SUCCESSFUL) {
        MessageBoxA(nullptr, "Error couldnt change display mode", "Error", MB_ICONERROR);
    }
}

int RenderWindow::Run(FrameHook hook) {
    frameHook = hook;
    done = false;
    MSG msg = {};
    while (!done) {
        const bool taken = PeekMessageA(&msg, windowHandle, 0, 0, PM_REMOVE) != FALSE;
        if (taken && msg.message == WM_QUIT) {
            done = true;
            continue;
        }
        frameHook();
        if (taken) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    return static_cast<int>(msg.wParam);
}

void RenderWindow::SetInputHooks(KeyHook keyDown, KeyHook keyUp, MouseMoveHook mouseMove,
                                 MouseButtonHook mouseButton) {
    keyDownHook = keyDown;
    keyUpHook = keyUp;
    mouseMoveHook = mouseMove;
    mouseButtonHook = mouseButton;
}

LRESULT CALLBACK RenderWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        // A window that cannot be drawn in is not made: its WM_DESTROY releases what was.
        HandleCreate(window);
        return startupFailure != StartupFailure::None ? -1 : 0;
    case WM_SIZE:
        HandleSize(lParam);
        return 0;
    case WM_CLOSE:
    case WM_DESTROY:
        HandleClose();
        return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
        HandleKey(message, wParam);
        return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        HandleMouse(message, lParam);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

void RenderWindow::HandleCreate(HWND window) {
    deviceContext = GetDC(window);
    presentContext = deviceContext;
    // Each step needs the one before; the first that fails is the one the user is told about.
    if (deviceContext == nullptr) {
        startupFailure = StartupFailure::NoDeviceContext;
    } else if (!ApplyPixelFormat(deviceContext)) {
        startupFailure = StartupFailure::NoPixelFormat;
    } else if ((renderContext = wglCreateContext(deviceContext)) == nullptr) {
        startupFailure = StartupFailure::NoRenderContext;
    } else if (wglMakeCurrent(deviceContext, renderContext) == FALSE) {
        startupFailure = StartupFailure::ContextNotCurrent;
    }
}

void RenderWindow::HandleSize(LPARAM lParam) {
    clientWidth = LOWORD(lParam);
    clientHeight = HIWORD(lParam);
    if (clientHeight == 0) {
        clientHeight = 1;  // a minimised window: keep the aspect ratio finite
    }
    glViewport(0, 0, clientWidth, clientHeight);

    SetSceneProjection(clientWidth, clientHeight);

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void RenderWindow::HandleClose() {
    wglMakeCurrent(deviceContext, nullptr);
    // Forgotten once deleted: a second close (WM_CLOSE, then WM_DESTROY) finds nothing to release.
    if (renderContext != nullptr) {
        wglDeleteContext(renderContext);
        renderContext = nullptr;
    }
    PostQuitMessage(0);
}

void RenderWindow::HandleKey(UINT message, WPARAM wParam) {
    const int code = static_cast<int>(wParam);
    const bool inTable = wParam < static_cast<WPARAM>(kKeyCount);
    // The key-down hook still sees the state before this press; the key-up hook sees it released.
    if (message == WM_KEYDOWN) {
        if (keyDownHook != nullptr) {
            keyDownHook(code);
        }
        if (inTable) {
            keyStates[wParam] = true;
        }
    } else {
        if (inTable) {
            keyStates[wParam] = false;
        }
        if (keyUpHook != nullptr) {
            keyUpHook(code);
        }
    }
}

void RenderWindow::HandleMouse(UINT message, LPARAM lParam) {
    mouseX = LOWORD(lParam);
    mouseY = HIWORD(lParam);
    if (message == WM_MOUSEMOVE) {
        if (mouseMoveHook != nullptr) {
            mouseMoveHook(mouseX, mouseY);
        }
    } else if (mouseButtonHook != nullptr) {
        mouseButtonHook(mouseX, mouseY, message == WM_LBUTTONDOWN ? 1 : 2);
    }
}
