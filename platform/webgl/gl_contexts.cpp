// Implemented: contexts on the canvas made, made current and deleted, each with a fresh GL 1.1
// state; the current context, and the rule that most calls do nothing between glBegin and glEnd
// but record GL_INVALID_OPERATION.
// Where this differs from OpenGL 1.1: the contract in webgl_contexts.h ("Left out").
#include "gl_state.h"
#include "webgl_calls.h"

namespace webgl {

namespace {

Context* current = nullptr;

}  // namespace

Context* Current() {
    return current;
}

Context* CurrentOutsideBegin() {
    if (current == nullptr) return nullptr;
    if (current->inBegin) {
        RecordError(*current, GL_INVALID_OPERATION);
        return nullptr;
    }
    return current;
}

Context* CreateContext(const ContextAttributes& attributes) {
    const int handle = helvane_webgl_create(attributes.alpha ? 1 : 0, attributes.depth ? 1 : 0,
                                            attributes.stencil ? 1 : 0);
    if (handle == 0) return nullptr;
    auto* context = new Context{};
    context->handle = handle;
    // GL's defaults that are not WebGL's.
    context->enabled.push_back(GL_DITHER);
    return context;
}

void MakeCurrent(Context* context) {
    current = context;
    helvane_webgl_bind(context != nullptr ? context->handle : 0);
    if (context != nullptr && context->maxTextureSize == 0) context->maxTextureSize = helvane_webgl_max_texture_size();
}

void DeleteContext(Context* context) {
    if (context == nullptr) return;
    if (current == context) MakeCurrent(nullptr);
    helvane_webgl_delete(context->handle);
    delete context;
}

}  // namespace webgl
