// Implemented for SDL2: native windows (made hidden with the GL attributes of their pixel
// format, shown, hidden, minimised, restored, sized and placed), the frame the window
// manager draws and the keyboard focus; their GL contexts and presenting a frame are in
// gl_context.cpp.
// Where this differs from Windows: docs/platform-layer.md, "Windows" and "Device contexts,
// pixel formats, rendering contexts".
#include "sdl_backend.h"

namespace {

// Where a native window is found from SDL's window.
constexpr char kNativeWindowKey[] = "helvane.native";

// SDL keeps GL attributes globally and reads them when a window is created, so the reset drops
// what an earlier window asked for, and this must run before SDL_CreateWindow. The sizes are
// minimums: the driver may give a 24-bit depth buffer where 16 was asked.
void SetGlAttributes(const FormatTraits& traits) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, traits.doubleBuffer ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, traits.alphaBits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, traits.depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, traits.stencilBits);
}

// SDL_WINDOW_OPENGL is needed for CreateNativeContext to work on the window later. The request's
// flags combine: a full-screen popup is borderless and full-screen as well as hidden.
Uint32 WindowFlags(const NativeWindowRequest& request) {
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (request.popup) flags |= SDL_WINDOW_BORDERLESS;
    if (request.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (request.fullscreen) flags |= SDL_WINDOW_FULLSCREEN;
    return flags;
}

}  // namespace

// Null both for an id SDL no longer knows and for a window that never had the key attached.
NativeWindow* NativeWindowFromSdlId(Uint32 windowId) {
    SDL_Window* window = SDL_GetWindowFromID(windowId);
    return window != nullptr ? static_cast<NativeWindow*>(SDL_GetWindowData(window, kNativeWindowKey)) : nullptr;
}

namespace backend {

// The program's start runs straight through here.
void BeforeNativeWindow() {}

NativeWindow* CreateNativeWindow(const NativeWindowRequest& request, const FormatTraits& format) {
    SetGlAttributes(format);
    SDL_Window* window =
        SDL_CreateWindow(request.title, request.x, request.y, request.width, request.height, WindowFlags(request));
    if (window == nullptr) return nullptr;
    // The mode matters only to a full-screen window; with none accepted, SDL picks one from the
    // window's size.
    if (request.fullscreen && AcceptedDisplayMode() != nullptr) SDL_SetWindowDisplayMode(window, AcceptedDisplayMode());
    auto* native = new NativeWindow{window};
    // This link is what NativeWindowFromSdlId and NativeKeyboardFocus read back. SDL stores the
    // bare pointer and never frees it, so the record stays ours to delete.
    SDL_SetWindowData(window, kNativeWindowKey, native);
    return native;
}

void DestroyNativeWindow(NativeWindow* window) {
    if (window == nullptr) return;
    // SDL's window goes first and takes its stored pointer along, so no lookup can reach the
    // record once it is deleted.
    SDL_DestroyWindow(window->window);
    delete window;
}

void ShowNativeWindow(NativeWindow* window) {
    SDL_ShowWindow(window->window);
    // The frame extents arrive as window-manager events right after mapping.
    SDL_PumpEvents();
}

void HideNativeWindow(NativeWindow* window) {
    SDL_HideWindow(window->window);
}

void MinimizeNativeWindow(NativeWindow* window) {
    SDL_MinimizeWindow(window->window);
}

void RestoreNativeWindow(NativeWindow* window) {
    SDL_RestoreWindow(window->window);
}

bool IsNativeWindowShown(NativeWindow* window) {
    return (SDL_GetWindowFlags(window->window) & SDL_WINDOW_SHOWN) != 0;
}

void GetNativeClientSize(NativeWindow* window, int& width, int& height) {
    SDL_GetWindowSize(window->window, &width, &height);
}

void SetNativeClientSize(NativeWindow* window, int width, int height) {
    SDL_SetWindowSize(window->window, width, height);
}

void GetNativeWindowPosition(NativeWindow* window, int& x, int& y) {
    SDL_GetWindowPosition(window->window, &x, &y);
}

WindowFrame GetNativeWindowFrame(NativeWindow* window) {
    WindowFrame frame;
    // SDL takes the sides in the order top, left, bottom, right. When it cannot tell them, the
    // caller gets a default frame, not an error.
    if (SDL_GetWindowBordersSize(window->window, &frame.top, &frame.left, &frame.bottom, &frame.right) != 0) {
        return WindowFrame{};
    }
    return frame;
}

// Null when no window of this program has the focus.
NativeWindow* NativeKeyboardFocus() {
    SDL_Window* focus = SDL_GetKeyboardFocus();
    return focus != nullptr ? NativeWindowFromSdlId(SDL_GetWindowID(focus)) : nullptr;
}

}  // namespace backend
