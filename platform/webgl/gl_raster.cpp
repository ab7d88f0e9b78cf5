// Implemented: the state that says how primitives become pixels: glClear, glClearColor,
// glViewport, glDepthFunc, glEnable, glHint and glShadeModel, with GL 1.1's checks of their
// arguments.
// Where this differs from OpenGL 1.1: of the capabilities only GL_TEXTURE_2D, GL_DEPTH_TEST,
// GL_CULL_FACE, GL_BLEND and GL_DITHER take effect, and hints and the shade model are recorded
// only; the contract in webgl_contexts.h.
#include "gl_state.h"
#include "webgl_calls.h"

#include <algorithm>

namespace webgl {

namespace {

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

}  // namespace

bool IsEnabled(const Context& context, GLenum capability) {
    return std::find(context.enabled.begin(), context.enabled.end(), capability) != context.enabled.end();
}

}  // namespace webgl

using webgl::Context;
using webgl::CurrentOutsideBegin;
using webgl::RecordError;

void GLAPIENTRY glClear(GLbitfield mask) {
    Context* context = CurrentOutsideBegin();
    if (context == nullptr) return;
    constexpr GLbitfield known = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_ACCUM_BUFFER_BIT;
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
    if (width < 0 || height < 0) {
        RecordError(*context, GL_INVALID_VALUE);
        return;
    }
    helvane_webgl_viewport(x, y, width, height);
}

void GLAPIENTRY glDepthFunc(GLenum func) {
    Context* context = CurrentOutsideBegin();
    if (context == nullptr) return;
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
    context->hints[target - GL_PERSPECTIVE_CORRECTION_HINT] = mode;
}

// Recorded only: the colour is the same at every corner (webgl_contexts.h), so flat and smooth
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
