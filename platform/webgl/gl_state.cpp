// Implemented: contexts on the canvas made, made current and deleted; the error flag and
// glGetError; the modelview, projection and texture matrices with glMatrixMode,
// glLoadIdentity, glTranslatef, glRotatef and gluPerspective, in float, each multiplied onto
// the current matrix as GL does; immediate mode (glBegin, glTexCoord2f, glVertex3f, glEnd),
// one WebGL draw per glEnd, with quads, quad strips and polygons as triangles and incomplete
// primitives dropped; glClear, glClearColor, glViewport, glDepthFunc, glEnable, glHint and
// glShadeModel with GL 1.1's checks of their arguments.
// Where this differs from OpenGL 1.1: webgl_gl.h ("Left out") and docs/platform-layer.md,
// "The browser".
#include "gl_state.h"
#include "webgl_calls.h"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace webgl {

namespace {

// Carries OpenGL 1.1 calls over to the helvane_webgl functions, keeping in a Context the state
// WebGL has no place for. This pointer is shared by the entry points: they act on whichever
// context MakeCurrent set last and do nothing while it is null. Matrix calls change the context's
// matrices, and glVertex3f gathers corners between glBegin and glEnd. glEnd then turns the corners
// into a batch and hands it over with the matrices as they stand at that moment. Rejected
// arguments leave the state alone and go through RecordError to glGetError.
Context* current = nullptr;

// Returns a reference into the context, so assigning to it changes the stored matrix. Modelview is
// the default case; glMatrixMode lets no mode through but the three handled here.
Matrix& CurrentMatrix(Context& context) {
    switch (context.matrixMode) {
    case GL_PROJECTION:
        return context.projection;
    case GL_TEXTURE:
        return context.texture;
    default:
        return context.modelview;
    }
}

// The new matrix goes on the right, so the transformation given last is the first to reach a
// vertex: glTranslatef followed by glRotatef rotates the model, then moves it.
void MultiplyCurrent(Context& context, const Matrix& by) {
    Matrix& matrix = CurrentMatrix(context);
    matrix = Multiply(matrix, by);
}

// Separates names GL 1.1 knows from invalid ones, whether or not they have an effect here.
// glEnable records GL_INVALID_ENUM for a name missing from this list.
bool IsCapability(GLenum capability) {
    switch (capability) {
    case GL_ALPHA_TEST: case GL_AUTO_NORMAL: case GL_BLEND: case GL_CLIP_PLANE0: case GL_CLIP_PLANE1:
    case GL_CLIP_PLANE2: case GL_CLIP_PLANE3: case GL_CLIP_PLANE4: case GL_CLIP_PLANE5:
    case GL_COLOR_LOGIC_OP: case GL_COLOR_MATERIAL: case GL_CULL_FACE: case GL_DEPTH_TEST: case GL_DITHER:
    case GL_FOG: case GL_INDEX_LOGIC_OP: case GL_LIGHT0: case GL_LIGHT1: case GL_LIGHT2: case GL_LIGHT3:
    case GL_LIGHT4: case GL_LIGHT5: case GL_LIGHT6: case GL_LIGHT7: case GL_LIGHTING: case GL_LINE_SMOOTH:
    case GL_LINE_STIPPLE: case GL_MAP1_COLOR_4: case GL_MAP1_INDEX: case GL_MAP1_NORMAL:
    case GL_MAP1_TEXTURE_COORD_1: case GL_MAP1_TEXTURE_COORD_2: case GL_MAP1_TEXTURE_COORD_3:
    case GL_MAP1_TEXTURE_COORD_4: case GL_MAP1_VERTEX_3: case GL_MAP1_VERTEX_4: case GL_MAP2_COLOR_4:
    case GL_MAP2_INDEX: case GL_MAP2_NORMAL: case GL_MAP2_TEXTURE_COORD_1: case GL_MAP2_TEXTURE_COORD_2:
    case GL_MAP2_TEXTURE_COORD_3: case GL_MAP2_TEXTURE_COORD_4: case GL_MAP2_VERTEX_3:
    case GL_MAP2_VERTEX_4: case GL_NORMALIZE: case GL_POINT_SMOOTH: case GL_POLYGON_OFFSET_FILL:
    case GL_POLYGON_OFFSET_LINE: case GL_POLYGON_OFFSET_POINT: case GL_POLYGON_SMOOTH:
    case GL_POLYGON_STIPPLE: case GL_SCISSOR_TEST: case GL_STENCIL_TEST: case GL_TEXTURE_1D:
    case GL_TEXTURE_2D: case GL_TEXTURE_GEN_Q: case GL_TEXTURE_GEN_R: case GL_TEXTURE_GEN_S:
    case GL_TEXTURE_GEN_T: case GL_VERTEX_ARRAY: case GL_NORMAL_ARRAY: case GL_COLOR_ARRAY:
    case GL_INDEX_ARRAY: case GL_TEXTURE_COORD_ARRAY: case GL_EDGE_FLAG_ARRAY:
        return true;
    default:
        return false;
    }
}

// Capabilities WebGL itself carries out; the others are recorded only.
bool IsWebGlCapability(GLenum capability) {
    return capability == GL_DEPTH_TEST || capability == GL_CULL_FACE || capability == GL_BLEND ||
           capability == GL_DITHER;
}

// A corner is five floats, x, y, z, s, t, in the order glVertex3f stores them; corner 2 is
// therefore floats 10 to 14. The index must be below the corner count, and `to` must be a
// different vector from `corners`.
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
    // Copies the corners unchanged when there are at least `needed`, cut down to a multiple of
    // `group`. Seven corners of GL_TRIANGLES give 7 - 7 % 3 = 6 corners, 30 floats. With too few
    // corners the batch stays empty, and glEnd draws nothing.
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
    // Strips, loops and fans use a group of 1, because past the minimum each further corner
    // completes another line or triangle.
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
    // WebGL has no polygons. A fan around the first corner covers the same area, as GL polygons
    // have to be convex.
    case GL_POLYGON:
        all(3, 1);
        return GL_TRIANGLE_FAN;
    case GL_QUADS:
        for (std::size_t first = 0; first + 4 <= count; first += 4) {
            // Two triangles share the diagonal from corner 0 to corner 2 and keep the quad's
            // winding, which face culling depends on. Ten corners make two quads, so 12 corners go
            // into the batch and the last two given are dropped.
            for (const std::size_t corner : {0u, 1u, 2u, 0u, 2u, 3u}) AppendCorner(batch, corners, first + corner);
        }
        return GL_TRIANGLES;
    case GL_QUAD_STRIP:
        // Quad i has the corners 2i, 2i + 1, 2i + 3, 2i + 2, in that order around it.
        for (std::size_t first = 0; first + 4 <= count; first += 2) {
            // The strip advances by two corners, as neighbouring quads share an edge: six corners
            // give quads at 0 and 2, hence 12 corners in the batch. Taking 3 before 2 keeps the
            // outline from crossing itself.
            for (const std::size_t corner : {0u, 1u, 3u, 0u, 3u, 2u}) AppendCorner(batch, corners, first + corner);
        }
        return GL_TRIANGLES;
    // glBegin admits no mode that ends here; the batch is empty in any case.
    default:
        return GL_POINTS;
    }
}

}  // namespace

Matrix Identity() {
    return Matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// Works out a times b with matrices stored column by column, element (row, column) at column * 4 +
// row, as GL lays them out. The result is built in a separate matrix, so a caller may assign it
// back to one of the operands, as MultiplyCurrent does.
Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix product{};
    for (std::size_t column = 0; column < 4; ++column) {
        for (std::size_t row = 0; row < 4; ++row) {
            float sum = 0.0f;
            for (std::size_t k = 0; k < 4; ++k) sum += a[k * 4 + row] * b[column * 4 + k];
            product[column * 4 + row] = sum;
        }
    }
    return product;
}

// For the calls that are allowed between glBegin and glEnd, or that check inBegin themselves; the
// others go through CurrentOutsideBegin.
Context* Current() {
    return current;
}

// A null result tells the caller to return at once: either there is no context, or the call came
// inside glBegin and the error is already recorded.
Context* CurrentOutsideBegin() {
    if (current == nullptr) return nullptr;
    if (current->inBegin) {
        RecordError(*current, GL_INVALID_OPERATION);
        return nullptr;
    }
    return current;
}

// A later error does not replace one still waiting, so glGetError reports the earliest since it
// was last read.
void RecordError(Context& context, GLenum error) {
    if (context.error == GL_NO_ERROR) context.error = error;
}

bool IsEnabled(const Context& context, GLenum capability) {
    return std::find(context.enabled.begin(), context.enabled.end(), capability) != context.enabled.end();
}

// Returns null when the canvas gives no context. The new context is not made current, and it lives
// until it is passed to DeleteContext.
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

// Null unbinds, which the JavaScript side sees as handle 0, the value CreateContext treats as no
// context.
void MakeCurrent(Context* context) {
    current = context;
    helvane_webgl_bind(context != nullptr ? context->handle : 0);
    // The size query takes no handle, so it has to follow the bind. It is asked while the stored
    // size is still 0, which spares later switches the call.
    if (context != nullptr && context->maxTextureSize == 0) context->maxTextureSize = helvane_webgl_max_texture_size();
}

void DeleteContext(Context* context) {
    if (context == nullptr) return;
    // Unbinding comes first, so that `current` never points at freed memory; the handle is
    // likewise used before the context is freed.
    if (current == context) MakeCurrent(nullptr);
    helvane_webgl_delete(context->handle);
    delete context;
}

}  // namespace webgl

using webgl::Context;
using webgl::CurrentOutsideBegin;
using webgl::Matrix;
using webgl::RecordError;

// Reading the error clears it. Between glBegin and glEnd the call returns GL_NO_ERROR and itself
// records GL_INVALID_OPERATION, to be read after glEnd.
GLenum GLAPIENTRY glGetError() {
    Context* context = CurrentOutsideBegin();
    if (context == nullptr) return GL_NO_ERROR;
    const GLenum error = context->error;
    context->error = GL_NO_ERROR;
    return error;
}

void GLAPIENTRY glMatrixMode(GLenum mode) {
    Context* context = CurrentOutsideBegin();
    if (context == nullptr) return;
    if (mode != GL_MODELVIEW && mode != GL_PROJECTION && mode != GL_TEXTURE) {
        RecordError(*context, GL_INVALID_ENUM);
        return;
    }
    context->matrixMode = mode;
}

void GLAPIENTRY glLoadIdentity() {
    Context* context = CurrentOutsideBegin();
    if (context == nullptr) return;
    webgl::CurrentMatrix(*context) = webgl::Identity();
}

void GLAPIENTRY glTranslatef(GLfloat x, GLfloat y, GLfloat z) {
    Context* context = CurrentOutsideBegin();
    if (context == nullptr) return;
    // Elements 12 to 14 are the top of the fourth column, where a column-major matrix holds its
    // translation.
    Matrix by = webgl::Identity();
    by[12] = x;
    by[13] = y;
    by[14] = z;
    webgl::MultiplyCurrent(*context, by);
}

// The rotation by `angle` degrees counter-clockwise about the axis (x, y, z), made unit length.
void GLAPIENTRY glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    Context* context = CurrentOutsideBegin();
    if (context == nullptr) return;
    const float length = std::sqrt(x * x + y * y + z * z);
    // No axis, no rotation.
    if (length == 0.0f) return;
    // The formula below holds for a unit axis only: (0, 0, 2) becomes (0, 0, 1).
    x /= length;
    y /= length;
    z /= length;
    const float radians = angle * (std::numbers::pi_v<float> / 180.0f);
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    const float k = 1.0f - c;
    // Each written row is a column of the matrix. For 90 degrees about z, c is about 0 and s is 1,
    // so the first column is (0, 1, 0) and the x axis turns onto the y axis.
    const Matrix by{x * x * k + c,     y * x * k + z * s, x * z * k - y * s, 0,
                    x * y * k - z * s, y * y * k + c,     y * z * k + x * s, 0,
                    x * z * k + y * s, y * z * k - x * s, z * z * k + c,     0,
                    0,                 0,                 0,                 1};
    webgl::MultiplyCurrent(*context, by);
}

// GLU's perspective: worked out in double, then multiplied onto the current matrix in float,
// as glMultMatrixd keeps it. Arguments that make no matrix (a zero depth range, field of view
// or aspect) leave the matrix as it is.
void GLAPIENTRY gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
    Context* context = CurrentOutsideBegin();
    if (context == nullptr) return;
    // Half the field of view, in radians, since the cotangent below is measured from the line of
    // sight to the top edge.
    const double radians = fovy / 2.0 * std::numbers::pi / 180.0;
    const double depth = zFar - zNear;
    const double sine = std::sin(radians);
    if (depth == 0.0 || sine == 0.0 || aspect == 0.0) return;
    const double cotangent = std::cos(radians) / sine;
    // With fovy 90, aspect 2, zNear 1 and zFar 3 the cotangent is 1, and elements 0, 5, 10 and 14
    // become 0.5, 1, -2 and -3. A point at z = -1 then gets depth (2 - 3) / 1 = -1 and one at z =
    // -3 gets (6 - 3) / 3 = 1. The -1 in element 11 makes w equal to -z, which brings the division
    // by distance.
    Matrix by{};
    by[0] = static_cast<float>(cotangent / aspect);
    by[5] = static_cast<float>(cotangent);
    by[10] = static_cast<float>(-(zFar + zNear) / depth);
    by[11] = -1.0f;
    by[14] = static_cast<float>(-2.0 * zNear * zFar / depth);
    webgl::MultiplyCurrent(*context, by);
}

void GLAPIENTRY glBegin(GLenum mode) {
    Context* context = CurrentOutsideBegin();
    if (context == nullptr) return;
    // The primitive modes run without gaps from GL_POINTS, 0, to GL_POLYGON, and GLenum is
    // unsigned, so one comparison is enough.
    if (mode > GL_POLYGON) {
        RecordError(*context, GL_INVALID_ENUM);
        return;
    }
    context->inBegin = true;
    context->primitive = mode;
    context->corners.clear();
}

// Allowed inside and outside glBegin. The coordinate stays until it is set again, and glVertex3f
// copies it into each corner, so it must be given before the vertex it belongs to.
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
        RecordError(*context, GL_INVALID_OPERATION);
        return;
    }
    // Cleared before anything can return, so that a primitive with too few corners still ends and
    // later calls are accepted again.
    context->inBegin = false;
    const GLenum mode = webgl::Assemble(*context, context->batch);
    const int count = static_cast<int>(context->batch.size() / 5);
    if (count == 0) return;
    // Three matrices of 16 floats in one block: modelview from 0, projection from 16, texture from
    // 32.
    std::array<float, 48> matrices{};
    std::copy(context->modelview.begin(), context->modelview.end(), matrices.begin());
    std::copy(context->projection.begin(), context->projection.end(), matrices.begin() + 16);
    std::copy(context->texture.begin(), context->texture.end(), matrices.begin() + 32);
    const auto& colour = context->colour;
    helvane_webgl_draw(static_cast<int>(mode), context->batch.data(), count, matrices.data(),
                       webgl::TextureToDraw(*context), colour[0], colour[1], colour[2], colour[3]);
}

void GLAPIENTRY glClear(GLbitfield mask) {
    Context* context = CurrentOutsideBegin();
    if (context == nullptr) return;
    constexpr GLbitfield known = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_ACCUM_BUFFER_BIT;
    // One unknown bit rejects the whole call, and none of the named buffers is cleared.
    if ((mask & ~known) != 0) {
        RecordError(*context, GL_INVALID_VALUE);
        return;
    }
    // The pixel formats have no accumulation buffer: clearing it does nothing.
    const GLbitfield webglMask = mask & (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (webglMask != 0) helvane_webgl_clear(static_cast<int>(webglMask));
}

void GLAPIENTRY glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha) {
    Context* context = CurrentOutsideBegin();
    if (context == nullptr) return;
    auto clamp = [](float value) { return value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value; };
    helvane_webgl_clear_color(clamp(red), clamp(green), clamp(blue), clamp(alpha));
}

void GLAPIENTRY glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    Context* context = CurrentOutsideBegin();
    if (context == nullptr) return;
    // Only a negative size is an error; x and y may be negative, and a size of zero is passed on.
    if (width < 0 || height < 0) {
        RecordError(*context, GL_INVALID_VALUE);
        return;
    }
    helvane_webgl_viewport(x, y, width, height);
}

void GLAPIENTRY glDepthFunc(GLenum func) {
    Context* context = CurrentOutsideBegin();
    if (context == nullptr) return;
    // The eight comparison functions have consecutive values from GL_NEVER to GL_ALWAYS, so a
    // range check covers them.
    if (func < GL_NEVER || func > GL_ALWAYS) {
        RecordError(*context, GL_INVALID_ENUM);
        return;
    }
    helvane_webgl_depth_func(static_cast<int>(func));
}

void GLAPIENTRY glEnable(GLenum capability) {
    Context* context = CurrentOutsideBegin();
    if (context == nullptr) return;
    if (!webgl::IsCapability(capability)) {
        RecordError(*context, GL_INVALID_ENUM);
        return;
    }
    // The list holds a capability once, however often it is enabled. WebGL is still told each time
    // when the capability is one of its own; GL_TEXTURE_2D, for instance, is only recorded.
    if (!webgl::IsEnabled(*context, capability)) context->enabled.push_back(capability);
    if (webgl::IsWebGlCapability(capability)) helvane_webgl_set_capability(static_cast<int>(capability), 1);
}

// Recorded only: WebGL corrects perspective and smooths as well as it can, GL_NICEST always.
void GLAPIENTRY glHint(GLenum target, GLenum mode) {
    Context* context = CurrentOutsideBegin();
    if (context == nullptr) return;
    const bool knownTarget = target == GL_PERSPECTIVE_CORRECTION_HINT || target == GL_POINT_SMOOTH_HINT ||
                             target == GL_LINE_SMOOTH_HINT || target == GL_POLYGON_SMOOTH_HINT ||
                             target == GL_FOG_HINT;
    if (!knownTarget || (mode != GL_FASTEST && mode != GL_NICEST && mode != GL_DONT_CARE)) {
        RecordError(*context, GL_INVALID_ENUM);
        return;
    }
    // The five targets are consecutive values starting at GL_PERSPECTIVE_CORRECTION_HINT, so the
    // difference is an index from 0 to 4. The check above keeps it within that range.
    context->hints[target - GL_PERSPECTIVE_CORRECTION_HINT] = mode;
}

// Recorded only: the colour is the same at every corner (webgl_gl.h), so flat and smooth
// shading draw the same.
void GLAPIENTRY glShadeModel(GLenum mode) {
    Context* context = CurrentOutsideBegin();
    if (context == nullptr) return;
    if (mode != GL_FLAT && mode != GL_SMOOTH) {
        RecordError(*context, GL_INVALID_ENUM);
        return;
    }
    context->shadeModel = mode;
}
