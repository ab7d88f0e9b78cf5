// Implemented for SDL2: a window's GL contexts (made with the attributes its pixel format gave
// the window, made current, deleted) and presenting a frame (swapping the window's buffers).
// Where this differs from Windows: docs/platform-layer.md, "Device contexts, pixel formats,
// rendering contexts".
#include "sdl_backend.h"

namespace backend {

NativeContext* CreateNativeContext(NativeWindow* window) {
    SDL_GLContext context = SDL_GL_CreateContext(window->window);
    return context != nullptr ? new NativeContext{context} : nullptr;
}

bool MakeNativeContextCurrent(NativeWindow* window, NativeContext* context) {
    return SDL_GL_MakeCurrent(window != nullptr ? window->window : nullptr,
                              context != nullptr ? context->context : nullptr) == 0;
}

void DeleteNativeContext(NativeContext* context) {
    if (context == nullptr) return;
    SDL_GL_DeleteContext(context->context);
    delete context;
}

void PresentNativeWindow(NativeWindow* window) {
    SDL_GL_SwapWindow(window->window);
}

}  // namespace backend
