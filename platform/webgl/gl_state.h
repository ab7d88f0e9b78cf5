// Private to OpenGL 1.1 on WebGL 2: one context's GL state, and the rules the entry points
// share (the current context, the error flag, calls between glBegin and glEnd).
#pragma once

#include "webgl_contexts.h"

#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace webgl {

// Column-major, as GL keeps its matrices: element [column * 4 + row].
using Matrix = std::array<float, 16>;

Matrix Identity();
// a * b: b applied first, as glMultMatrix puts b on the right of the current matrix.
Matrix Multiply(const Matrix& a, const Matrix& b);

// One mipmap level as the program gave it, kept as RGBA texels expanded for GL_MODULATE.
struct TextureLevel {
    int width = 0;
    int height = 0;
    GLenum base = 0;  // the internal format's base: GL_ALPHA, GL_LUMINANCE, ... GL_RGBA
};

// More levels than any int-sized texture has: a level is refused at the browser's limit.
constexpr int kMaxLevels = 32;

struct TextureObject {
    int handle = 0;  // the WebGL texture behind it; 0 until it first gets an image
    std::array<TextureLevel, kMaxLevels> levels{};  // width 0 where no image was given
    GLenum minFilter = GL_NEAREST_MIPMAP_LINEAR;
    GLenum magFilter = GL_LINEAR;
    GLenum wrapS = GL_REPEAT;
    GLenum wrapT = GL_REPEAT;
};

struct PixelStore {
    int unpackAlignment = 4;
    int unpackRowLength = 0;
    int unpackSkipRows = 0;
    int unpackSkipPixels = 0;
};

// Whether the context's shader pair linked, asked at its first draw.
enum class ShaderPair { unasked, linked, failed };

struct Context {
    int handle = 0;  // the WebGL context (webgl_calls.h)
    int maxTextureSize = 0;
    GLenum error = GL_NO_ERROR;  // the layer's own; WebGL keeps its own beside it
    ShaderPair shaders = ShaderPair::unasked;

    GLenum matrixMode = GL_MODELVIEW;
    Matrix modelview = Identity();
    Matrix projection = Identity();
    Matrix texture = Identity();

    std::array<float, 4> colour{1.0f, 1.0f, 1.0f, 1.0f};
    std::array<float, 2> texCoord{0.0f, 0.0f};
    bool inBegin = false;
    GLenum primitive = 0;
    std::vector<float> corners;  // x, y, z, s, t per glVertex since glBegin
    std::vector<float> batch;    // the same as WebGL draws them

    // Plain lists and arrays rather than maps: a program has a few of each, and every map
    // type adds its own tree code to the page's download.
    std::vector<GLenum> enabled;  // never disabled: the program only turns capabilities on
    std::array<GLenum, 5> hints{GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE,
                                GL_DONT_CARE};  // GL_PERSPECTIVE_CORRECTION_HINT to GL_FOG_HINT
    GLenum shadeModel = GL_SMOOTH;

    std::vector<std::pair<GLuint, TextureObject>> textures;  // name 0 is the default texture
    GLuint boundTexture = 0;
    GLuint nextTextureName = 1;
    PixelStore pixelStore;
};

// The current context; null when none is.
Context* Current();
// The context for a call that is not allowed between glBegin and glEnd: null when there is
// none, or when the call comes between them (recorded as GL_INVALID_OPERATION).
Context* CurrentOutsideBegin();
// Records `error` unless an earlier one still waits for glGetError.
void RecordError(Context& context, GLenum error);
bool IsEnabled(const Context& context, GLenum capability);
// The texture called `name`, made on first use as GL 1.1 does when a name is first bound.
// Valid until the next texture is made.
TextureObject& TextureNamed(Context& context, GLuint name);

// The WebGL texture to draw `context`'s bound texture with, or 0 for none (untextured): when
// texturing is off, or the texture has no complete image.
int TextureToDraw(Context& context);

}  // namespace webgl
