// Implemented: GL's error flag, in which the first error waits until glGetError takes it, and
// glGetError, which gives the layer's own error first and, when that is clear, WebGL's.
// Where this differs from OpenGL 1.1: the contract in webgl_contexts.h ("Errors").
#include "gl_state.h"
#include "webgl_calls.h"

namespace webgl {

void RecordError(Context& context, GLenum error) {
    if (context.error == GL_NO_ERROR) context.error = error;
}

}  // namespace webgl

// Two flags, the layer's and WebGL's, as GL allows an implementation several: each call takes
// one error, and a program that calls until GL_NO_ERROR empties both.
GLenum GLAPIENTRY glGetError() {
    webgl::Context* context = webgl::CurrentOutsideBegin();
    if (context == nullptr) return GL_NO_ERROR;
    const GLenum error = context->error;
    context->error = GL_NO_ERROR;
    if (error != GL_NO_ERROR) return error;
    return static_cast<GLenum>(helvane_webgl_error());
}
