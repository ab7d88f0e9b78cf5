// Implemented: the modelview, projection and texture matrices with glMatrixMode,
// glLoadIdentity, glTranslatef, glRotatef and gluPerspective, in float, each multiplied onto
// the current matrix as GL does.
// Where this differs from OpenGL 1.1: each stack holds its top matrix only (no glPushMatrix or
// glPopMatrix); the contract in webgl_contexts.h ("Left out").
#include "gl_state.h"

#include <GL/glu.h>

#include <cmath>
#include <numbers>

namespace webgl {

namespace {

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

void MultiplyCurrent(Context& context, const Matrix& by) {
    Matrix& matrix = CurrentMatrix(context);
    matrix = Multiply(matrix, by);
}

}  // namespace

Matrix Identity() {
    return Matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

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

}  // namespace webgl

using webgl::Context;
using webgl::CurrentOutsideBegin;
using webgl::Matrix;

void GLAPIENTRY glMatrixMode(GLenum mode) {
    Context* context = CurrentOutsideBegin();
    if (context == nullptr) return;
    if (mode != GL_MODELVIEW && mode != GL_PROJECTION && mode != GL_TEXTURE) {
        webgl::RecordError(*context, GL_INVALID_ENUM);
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
    x /= length;
    y /= length;
    z /= length;
    const float radians = angle * (std::numbers::pi_v<float> / 180.0f);
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    const float k = 1.0f - c;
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
    const double radians = fovy / 2.0 * std::numbers::pi / 180.0;
    const double depth = zFar - zNear;
    const double sine = std::sin(radians);
    if (depth == 0.0 || sine == 0.0 || aspect == 0.0) return;
    const double cotangent = std::cos(radians) / sine;
    Matrix by{};
    by[0] = static_cast<float>(cotangent / aspect);
    by[5] = static_cast<float>(cotangent);
    by[10] = static_cast<float>(-(zFar + zNear) / depth);
    by[11] = -1.0f;
    by[14] = static_cast<float>(-2.0 * zNear * zFar / depth);
    webgl::MultiplyCurrent(*context, by);
}
