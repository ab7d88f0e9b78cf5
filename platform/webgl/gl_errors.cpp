// Implemented: GL's error flag, in which the first error waits until glGetError takes it, and
// glGetError.
// Where this differs from OpenGL 1.1: the contract in webgl_contexts.h ("Errors").
#include "gl_state.h"

namespace webgl {

void RecordError(Context& context, GLenum error) {
    if (context.error == GL_NO_ERROR) context.error = error;
}

}  // namespace webgl

GLenum GLAPIENTRY glGetError() {
    webgl::Context* context = webgl::CurrentOutsideBegin();
    if (context == nullptr) return GL_NO_ERROR;
    const GLenum error = context->error;
    context->error = GL_NO_ERROR;
    return error;
}
