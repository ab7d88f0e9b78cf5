// Implemented: device contexts (one per window, living as long as the window; GetDC(nullptr)
// is the screen), the screen's colour depth, a fixed list of RGBA pixel formats with
// Windows' choice of the closest one, setting a window's format, describing formats, and
// rendering contexts made current, released, deleted and presented through the backend.
// Where this differs from Windows: docs/platform-layer.md, "Device contexts, pixel formats, rendering contexts".
#include "gl_context.h"

#include "handle_lookup.h"
#include "layer.h"
#include "platform_results.h"
#include "platform_testing.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <tuple>
#include <vector>

namespace {

// NativeContext is only declared here, so its owner has to hand it back to the backend rather than
// delete it.
struct NativeContextDeleter {
    void operator()(NativeContext* context) const { backend::DeleteNativeContext(context); }
};

// Owned by Contexts::renderContexts; erasing the record also deletes the native context through
// its deleter.
struct PlatformRenderContext {
    TableEntry<HGLRC> handle;
    std::unique_ptr<NativeContext, NativeContextDeleter> context;
    // The format of the window it was created for; wglMakeCurrent refuses a window whose format
    // differs.
    int pixelFormat = 0;
};

// The rendering contexts, released by ReleaseContexts, and the one current.
struct Contexts {
    // Held by pointer because the handle table is given each record's address, which must stay the
    // same when the vector grows.
    std::vector<std::unique_ptr<PlatformRenderContext>> renderContexts;
    PlatformDeviceContext screen;  // its handle is given out by the first GetDC(nullptr)
    // Set and cleared together with currentDc; both are null while no context is current.
    HGLRC currentContext = nullptr;
    HDC currentDc = nullptr;
};

Contexts& TheContexts() {
    return ProcessWide<Contexts>();
}

PlatformDeviceContext* LiveDeviceContext(HDC dc) {
    return LiveRecord<PlatformDeviceContext>(dc, ERROR_INVALID_HANDLE, HandleKind::DeviceContext);
}

PlatformRenderContext* LiveRenderContext(HGLRC context) {
    return LiveRecord<PlatformRenderContext>(context, ERROR_INVALID_HANDLE, HandleKind::RenderContext);
}

// The order of these lists fixes the format numbers, and the lower number wins a tie in
// ClosestFormat.
constexpr std::array<bool, 2> bufferings{true, false};
// 24-bit colour, 32-bit colour with 8 bits unused, 32-bit colour with alpha.
constexpr std::array<std::array<BYTE, 2>, 3> colourLayouts{{{24, 0}, {32, 0}, {32, 8}}};
constexpr std::array<BYTE, 3> depthSizes{0, 16, 24};
constexpr std::array<BYTE, 2> stencilSizes{0, 8};
// 2 * 3 * 3 * 2 = 36 formats.
constexpr std::size_t formatCount =
    bufferings.size() * colourLayouts.size() * depthSizes.size() * stencilSizes.size();

// Stencil varies fastest and buffering slowest. Format 1 is double-buffered 24-bit colour without
// alpha, depth or stencil; format 2 adds 8 stencil bits, format 7 is the first with 32-bit colour,
// and format 19 the first with a single buffer.
constexpr std::array<FormatTraits, formatCount> MakeFormats() {
    std::array<FormatTraits, formatCount> formats{};
    std::size_t next = 0;
    for (const bool doubleBuffer : bufferings) {
        for (const auto& colour : colourLayouts) {
            for (const BYTE depth : depthSizes) {
                for (const BYTE stencil : stencilSizes) {
                    formats[next++] = FormatTraits{doubleBuffer, colour[0], colour[1], depth, stencil};
                }
            }
        }
    }
    return formats;
}

constexpr std::array<FormatTraits, formatCount> formats = MakeFormats();

// Format numbers start at 1, as 0 stands for "none set". The lower bound is tested first, so a
// negative number never reaches the unsigned cast.
bool IsValidFormat(int format) {
    return format >= 1 && static_cast<std::size_t>(format) <= formats.size();
}

// The caller must have checked `format` with IsValidFormat; 0 would index far outside the table.
const FormatTraits& Traits(int format) {
    return formats[static_cast<std::size_t>(format - 1)];
}

// Buffers asked for: the smallest that is at least as large, else the largest smaller one.
int BufferShortfall(int offered, int requested) {
    // Sizes are bytes, so a surplus is at most 255 and any shortfall, at 1000 or more, loses to
    // it. For 16 bits requested, 24 offered gives 8 and 0 offered gives 1016; for 32 requested, 24
    // gives 1008 and beats 0 with 1032.
    return offered >= requested ? offered - requested : 1000 + (requested - offered);
}

// Tuples compare from left to right, so a later member counts only when all before it are equal:
// buffering, then colour, alpha, depth and stencil. Colour is a plain difference with no
// preference for the larger size.
auto FormatDistance(const FormatTraits& offered, const PIXELFORMATDESCRIPTOR& request) {
    const bool wantsDoubleBuffer = (request.dwFlags & PFD_DOUBLEBUFFER) != 0;
    return std::make_tuple(offered.doubleBuffer != wantsDoubleBuffer, std::abs(offered.colorBits - request.cColorBits),
                           BufferShortfall(offered.alphaBits, request.cAlphaBits),
                           BufferShortfall(offered.depthBits, request.cDepthBits),
                           BufferShortfall(offered.stencilBits, request.cStencilBits));
}

int ClosestFormat(const PIXELFORMATDESCRIPTOR& request) {
    int best = 1;
    // The strict comparison keeps the lower number on a tie: a request for 28 colour bits is 4
    // away from both 24 and 32, and with no alpha wanted the 24-bit format stays.
    for (int format = 2; IsValidFormat(format); ++format) {
        if (FormatDistance(Traits(format), request) < FormatDistance(Traits(best), request)) best = format;
    }
    return best;
}

PIXELFORMATDESCRIPTOR Describe(const FormatTraits& traits) {
    PIXELFORMATDESCRIPTOR description{};
    description.nSize = sizeof(PIXELFORMATDESCRIPTOR);
    description.nVersion = 1;
    description.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | (traits.doubleBuffer ? PFD_DOUBLEBUFFER : 0);
    description.iPixelType = PFD_TYPE_RGBA;
    description.cColorBits = traits.colorBits;
    description.cRedBits = 8;
    description.cRedShift = 16;
    description.cGreenBits = 8;
    description.cGreenShift = 8;
    description.cBlueBits = 8;
    description.cBlueShift = 0;
    description.cAlphaBits = traits.alphaBits;
    // Colour takes the low 24 bits in every format, blue lowest; alpha, where there is any, takes
    // the top 8.
    description.cAlphaShift = traits.alphaBits != 0 ? 24 : 0;
    description.cDepthBits = traits.depthBits;
    description.cStencilBits = traits.stencilBits;
    description.iLayerType = PFD_MAIN_PLANE;
    return description;
}

// Null also for the screen's device context and for a window that has no native window yet, so a
// caller with a result may use `native` unchecked.
PlatformWindow* WindowOf(HDC dc) {
    const PlatformDeviceContext* context = LiveDeviceContext(dc);
    return context != nullptr && context->window != nullptr && context->window->native ? context->window : nullptr;
}

void ReleaseCurrent() {
    Contexts& contexts = TheContexts();
    // The backend is left alone when nothing is current, so this may be called at any time.
    if (contexts.currentContext != nullptr) backend::MakeNativeContextCurrent(nullptr, nullptr);
    contexts.currentContext = nullptr;
    contexts.currentDc = nullptr;
}

// Some systems make a new context current; Windows does not, so the previous one comes back.
void RestoreCurrent() {
    // Only the backend's state changes here; the recorded handles still name the previous context
    // and are looked up again before use.
    const Contexts& contexts = TheContexts();
    const PlatformWindow* window = WindowOf(contexts.currentDc);
    const PlatformRenderContext* current = LiveRenderContext(contexts.currentContext);
    if (current != nullptr && window != nullptr) {
        backend::MakeNativeContextCurrent(window->native.get(), current->context.get());
    } else {
        backend::MakeNativeContextCurrent(nullptr, nullptr);
    }
}

int DesktopBitsPerPixel() {
    constexpr int fallbackBits = 32;
    // Asking for the depth may start the video. When that fails, or the system names no depth, 32
    // is reported.
    const int bits = Layer().video.Ensure() ? backend::DesktopBitsPerPixel() : 0;
    return bits > 0 ? bits : fallbackBits;
}

}  // namespace

// Alpha and stencil stay at 0 in the request. A 32-bit desktop gets format 11 and a 24-bit one
// format 5, both double-buffered with 24 depth bits.
int DefaultPixelFormat() {
    PIXELFORMATDESCRIPTOR request{};
    request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    request.cColorBits = static_cast<BYTE>(DesktopBitsPerPixel());
    request.cDepthBits = 24;
    return ClosestFormat(request);
}

// On failure the window is left unchanged, so another format can still be tried. On success the
// window owns the native window, and its format is no longer 0.
bool CreateNativeWindow(PlatformWindow& window, int format) {
    if (!IsValidFormat(format)) return false;
    const NativeWindowRequest request{window.title.c_str(),
                                      window.x,
                                      window.y,
                                      window.outerWidth,
                                      window.outerHeight,
                                      (window.style & WS_POPUP) != 0,
                                      (window.style & WS_THICKFRAME) != 0,
                                      window.fullscreen};
    NativeWindow* native = backend::CreateNativeWindow(request, Traits(format));
    if (native == nullptr) return false;
    window.native.reset(native);
    window.pixelFormat = format;
    return true;
}

// The context itself stays alive and can be made current again on another window of the same
// format.
void ForgetCurrentContextOf(PlatformWindow& window) {
    if (TheContexts().currentDc == window.deviceContext->handle.Get()) ReleaseCurrent();
}

void ReleaseContexts() {
    // Released first, so that no native context is deleted while it is current.
    ReleaseCurrent();
    TheContexts().renderContexts.clear();
}

HDC GetDC(HWND handle) {
    if (handle == nullptr) {
        PlatformDeviceContext& screen = TheContexts().screen;
        return screen.handle.Open(HandleKind::DeviceContext, &screen) ? screen.handle.Get() : nullptr;
    }
    // A window gives the same handle on each call, even before it has a native window, because its
    // format is chosen through this handle.
    PlatformWindow* window = LiveWindow(handle);
    return window != nullptr ? window->deviceContext->handle.Get() : nullptr;
}

// Nothing is freed: the result only tells whether `dc` is live, and the handle remains usable
// afterwards.
int ReleaseDC(HWND /*window*/, HDC dc) {
    return LiveDeviceContext(dc) != nullptr ? 1 : 0;
}

int GetDeviceCaps(HDC dc, int index) {
    if (LiveDeviceContext(dc) == nullptr || index != BITSPIXEL) return 0;
    return DesktopBitsPerPixel();
}

int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* request) {
    if (LiveDeviceContext(dc) == nullptr || request == nullptr) return 0;
    return ClosestFormat(*request);
}

BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* /*request*/) {
    const PlatformDeviceContext* context = LiveDeviceContext(dc);
    if (context == nullptr || context->window == nullptr || !IsValidFormat(format)) return FALSE;
    PlatformWindow& window = *context->window;
    // A window's format is set once: repeating the same number succeeds, another is refused. The
    // first setting creates the native window, since its buffers depend on the format.
    if (window.pixelFormat != 0) return window.pixelFormat == format ? TRUE : FALSE;
    return CreateNativeWindow(window, format) ? TRUE : FALSE;
}

// Returns the number of formats, 36. With a null `description` that is all it does, and `format`
// and `bytes` are not checked.
int DescribePixelFormat(HDC dc, int format, UINT bytes, PIXELFORMATDESCRIPTOR* description) {
    if (LiveDeviceContext(dc) == nullptr) return 0;
    if (description != nullptr) {
        if (!IsValidFormat(format) || bytes < sizeof(PIXELFORMATDESCRIPTOR)) return 0;
        *description = Describe(Traits(format));
    }
    return static_cast<int>(formats.size());
}

BOOL SwapBuffers(HDC dc) {
    PlatformWindow* window = WindowOf(dc);
    const Contexts& contexts = TheContexts();
    // Only the device context that is current can be presented; for another window's, nothing is
    // shown.
    if (window == nullptr || contexts.currentContext == nullptr || contexts.currentDc != dc) return FALSE;
    backend::PresentNativeWindow(window->native.get());
    return TRUE;
}

HGLRC wglCreateContext(HDC dc) {
    PlatformWindow* window = WindowOf(dc);
    if (window == nullptr) return nullptr;
    NativeContext* created = backend::CreateNativeContext(window->native.get());
    if (created == nullptr) return nullptr;
    auto context = std::make_unique<PlatformRenderContext>();
    // Owned from here on, so the early return below deletes the native context too.
    context->context.reset(created);
    context->pixelFormat = window->pixelFormat;
    if (!context->handle.Open(HandleKind::RenderContext, context.get())) {
        // Before the return destroys the new context, so that it is not deleted while the backend
        // still has it current.
        RestoreCurrent();
        return nullptr;
    }
    // Read before the move, which leaves `context` null.
    HGLRC handle = context->handle.Get();
    TheContexts().renderContexts.push_back(std::move(context));
    RestoreCurrent();
    return handle;
}

BOOL wglMakeCurrent(HDC dc, HGLRC handle) {
    Contexts& contexts = TheContexts();
    // Succeeds whatever `dc` is, and also when nothing was current.
    if (handle == nullptr) {
        ReleaseCurrent();
        return TRUE;
    }
    const PlatformRenderContext* context = LiveRenderContext(handle);
    const PlatformWindow* window = WindowOf(dc);
    if (context == nullptr || window == nullptr || window->pixelFormat != context->pixelFormat) return FALSE;
    if (!backend::MakeNativeContextCurrent(window->native.get(), context->context.get())) return FALSE;
    // Recorded only once the backend has agreed; after a refusal the previous pair stays recorded.
    contexts.currentContext = handle;
    contexts.currentDc = dc;
    return TRUE;
}

BOOL wglDeleteContext(HGLRC handle) {
    Contexts& contexts = TheContexts();
    const PlatformRenderContext* context = LiveRenderContext(handle);
    if (context == nullptr) return FALSE;
    // Must come before the erase, which deletes the native context and leaves `context` dangling.
    if (contexts.currentContext == handle) ReleaseCurrent();
    std::erase_if(contexts.renderContexts, [context](const auto& live) { return live.get() == context; });
    return TRUE;
}

HGLRC wglGetCurrentContext() {
    return TheContexts().currentContext;
}
