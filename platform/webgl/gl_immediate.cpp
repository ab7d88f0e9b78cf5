// Implemented: immediate mode (glBegin, glTexCoord2f, glVertex3f, glEnd), one WebGL draw per
// glEnd, with quads, quad strips and polygons as triangles and the corners of an incomplete
// primitive dropped; the shader pair's link asked once, at the context's first draw.
// Where this differs from OpenGL 1.1: the current colour is GL's white (no glColor); the
// contract in webgl_contexts.h ("Left out").
#include "gl_state.h"
#include "webgl_calls.h"

#include <algorithm>

namespace webgl {

namespace {

void AppendCorner(std::vector<float>& to, const std::vector<float>& corners, std::size_t index) {
    to.insert(to.end(), corners.begin() + static_cast<std::ptrdiff_t>(index * 5),
              corners.begin() + static_cast<std::ptrdiff_t>(index * 5 + 5));
}

// The corners given since glBegin as a WebGL primitive: its mode, and `batch` filled; the
// corners of a primitive left incomplete are dropped, as GL drops them.
GLenum Assemble(const Context& context, std::vector<float>& batch) {
    const std::vector<float>& corners = context.corners;
    const std::size_t count = corners.size() / 5;
    batch.clear();
    auto all = [&](std::size_t needed, std::size_t group) {
        if (count < needed) return;
        batch.assign(corners.begin(), corners.begin() + static_cast<std::ptrdiff_t>((count - count % group) * 5));
    };
    switch (context.primitive) {
    case GL_POINTS:
        all(1, 1);
        return GL_POINTS;
    case GL_LINES:
        all(2, 2);
        return GL_LINES;
    case GL_LINE_STRIP:
    case GL_LINE_LOOP:
        all(2, 1);
        return context.primitive;
    case GL_TRIANGLES:
        all(3, 3);
        return GL_TRIANGLES;
    case GL_TRIANGLE_STRIP:
    case GL_TRIANGLE_FAN:
        all(3, 1);
        return context.primitive;
    case GL_POLYGON:
        all(3, 1);
        return GL_TRIANGLE_FAN;
    case GL_QUADS:
        for (std::size_t first = 0; first + 4 <= count; first += 4) {
            for (const std::size_t corner : {0u, 1u, 2u, 0u, 2u, 3u}) AppendCorner(batch, corners, first + corner);
        }
        return GL_TRIANGLES;
    case GL_QUAD_STRIP:
        // Quad i has the corners 2i, 2i + 1, 2i + 3, 2i + 2, in that order around it.
        for (std::size_t first = 0; first + 4 <= count; first += 2) {
            for (const std::size_t corner : {0u, 1u, 3u, 0u, 3u, 2u}) AppendCorner(batch, corners, first + corner);
        }
        return GL_TRIANGLES;
    default:
        return GL_POINTS;
    }
}

// Whether the context's shader pair can draw. Asked at the first draw rather than when the
// context is made: asking waits for the compiler, which meanwhile works beside the program's
// start. A pair that did not link is this layer's fault: the JavaScript says why on the console
// once, and every draw of the context records GL_INVALID_OPERATION, as WebGL records it for a
// draw with a program that did not link.
bool CanDraw(Context& context) {
    if (context.shaders == ShaderPair::unasked) {
        context.shaders = helvane_webgl_program_linked() != 0 ? ShaderPair::linked : ShaderPair::failed;
    }
    if (context.shaders == ShaderPair::linked) return true;
    RecordError(context, GL_INVALID_OPERATION);
    return false;
}

}  // namespace

}  // namespace webgl

using webgl::Context;

void GLAPIENTRY glBegin(GLenum mode) {
    Context* context = webgl::CurrentOutsideBegin();
    if (context == nullptr) return;
    if (mode > GL_POLYGON) {
        webgl::RecordError(*context, GL_INVALID_ENUM);
        return;
    }
    context->inBegin = true;
    context->primitive = mode;
    context->corners.clear();
}

void GLAPIENTRY glTexCoord2f(GLfloat s, GLfloat t) {
    Context* context = webgl::Current();
    if (context == nullptr) return;
    context->texCoord = {s, t};
}

// Outside glBegin and glEnd a vertex means nothing in GL; it is dropped.
void GLAPIENTRY glVertex3f(GLfloat x, GLfloat y, GLfloat z) {
    Context* context = webgl::Current();
    if (context == nullptr || !context->inBegin) return;
    context->corners.insert(context->corners.end(), {x, y, z, context->texCoord[0], context->texCoord[1]});
}

void GLAPIENTRY glEnd() {
    Context* context = webgl::Current();
    if (context == nullptr) return;
    if (!context->inBegin) {
        webgl::RecordError(*context, GL_INVALID_OPERATION);
        return;
    }
    context->inBegin = false;
    const GLenum mode = webgl::Assemble(*context, context->batch);
    const int count = static_cast<int>(context->batch.size() / 5);
    if (count == 0 || !webgl::CanDraw(*context)) return;
    std::array<float, 48> matrices{};
    std::copy(context->modelview.begin(), context->modelview.end(), matrices.begin());
    std::copy(context->projection.begin(), context->projection.end(), matrices.begin() + 16);
    std::copy(context->texture.begin(), context->texture.end(), matrices.begin() + 32);
    const auto& colour = context->colour;
    helvane_webgl_draw(static_cast<int>(mode), context->batch.data(), count, matrices.data(),
                       webgl::TextureToDraw(*context), colour[0], colour[1], colour[2], colour[3]);
}
