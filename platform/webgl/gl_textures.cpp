// Implemented: texture objects (glGenTextures, glBindTexture with GL_TEXTURE_2D, the default
// texture under name 0), glTexImage2D for every level with GL 1.1's internal formats and
// unsigned-byte pixels unpacked as glPixelStorei says, glTexParameteri's filters, wraps and
// priority, and GL 1.1's completeness: a texture without a complete image (no level 0, a
// level refused, mipmaps missing under a mipmap filter) draws untextured.
// Where this differs from OpenGL 1.1: docs/platform-layer.md, "OpenGL 1.1 on WebGL 2".
#include "gl_state.h"
#include "webgl_calls.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>

namespace webgl {

namespace {

// The base format an internal format stands for; 0 for none GL 1.1 knows.
GLenum BaseFormat(GLint internalFormat) {
    switch (internalFormat) {
    case 1: case GL_LUMINANCE: case GL_LUMINANCE4: case GL_LUMINANCE8: case GL_LUMINANCE12: case GL_LUMINANCE16:
        return GL_LUMINANCE;
    case 2: case GL_LUMINANCE_ALPHA: case GL_LUMINANCE4_ALPHA4: case GL_LUMINANCE6_ALPHA2:
    case GL_LUMINANCE8_ALPHA8: case GL_LUMINANCE12_ALPHA4: case GL_LUMINANCE12_ALPHA12:
    case GL_LUMINANCE16_ALPHA16:
        return GL_LUMINANCE_ALPHA;
    case 3: case GL_RGB: case GL_R3_G3_B2: case GL_RGB4: case GL_RGB5: case GL_RGB8: case GL_RGB10: case GL_RGB12:
    case GL_RGB16:
        return GL_RGB;
    case 4: case GL_RGBA: case GL_RGBA2: case GL_RGBA4: case GL_RGB5_A1: case GL_RGBA8: case GL_RGB10_A2:
    case GL_RGBA12: case GL_RGBA16:
        return GL_RGBA;
    case GL_ALPHA: case GL_ALPHA4: case GL_ALPHA8: case GL_ALPHA12: case GL_ALPHA16:
        return GL_ALPHA;
    case GL_INTENSITY: case GL_INTENSITY4: case GL_INTENSITY8: case GL_INTENSITY12: case GL_INTENSITY16:
        return GL_INTENSITY;
    default:
        return 0;
    }
}

// Bytes per pixel of the unsigned-byte pixel formats taken; 0 for others.
int Components(GLenum format) {
    switch (format) {
    case GL_RED: case GL_GREEN: case GL_BLUE: case GL_ALPHA: case GL_LUMINANCE:
        return 1;
    case GL_LUMINANCE_ALPHA:
        return 2;
    case GL_RGB:
        return 3;
    case GL_RGBA:
        return 4;
    default:
        return 0;
    }
}

// One pixel as GL 1.1 turns it into RGBA (luminance copied to R, G and B; missing colours 0,
// missing alpha 1), then into the texel GL_MODULATE multiplies the colour by for `base`.
void ToTexel(const GLubyte* pixel, GLenum format, GLenum base, GLubyte* texel) {
    GLubyte rgba[4] = {0, 0, 0, 255};
    switch (format) {
    case GL_RED: rgba[0] = pixel[0]; break;
    case GL_GREEN: rgba[1] = pixel[0]; break;
    case GL_BLUE: rgba[2] = pixel[0]; break;
    case GL_ALPHA: rgba[3] = pixel[0]; break;
    case GL_LUMINANCE: rgba[0] = rgba[1] = rgba[2] = pixel[0]; break;
    case GL_LUMINANCE_ALPHA: rgba[0] = rgba[1] = rgba[2] = pixel[0]; rgba[3] = pixel[1]; break;
    case GL_RGB: rgba[0] = pixel[0]; rgba[1] = pixel[1]; rgba[2] = pixel[2]; break;
    default: rgba[0] = pixel[0]; rgba[1] = pixel[1]; rgba[2] = pixel[2]; rgba[3] = pixel[3]; break;
    }
    switch (base) {
    case GL_ALPHA: texel[0] = texel[1] = texel[2] = 255; texel[3] = rgba[3]; break;
    case GL_LUMINANCE: texel[0] = texel[1] = texel[2] = rgba[0]; texel[3] = 255; break;
    case GL_LUMINANCE_ALPHA: texel[0] = texel[1] = texel[2] = rgba[0]; texel[3] = rgba[3]; break;
    case GL_INTENSITY: texel[0] = texel[1] = texel[2] = texel[3] = rgba[0]; break;
    case GL_RGB: texel[0] = rgba[0]; texel[1] = rgba[1]; texel[2] = rgba[2]; texel[3] = 255; break;
    default: std::copy(rgba, rgba + 4, texel); break;
    }
}

// What helvane_webgl_report_image says of a level-0 image.
constexpr int kImageTaken = 0;
constexpr int kImageTooLarge = 1;
constexpr int kImageNoMemory = 2;

bool IsMipmapFilter(GLenum filter) {
    return filter != GL_NEAREST && filter != GL_LINEAR;
}

// WebGL's names for the wraps: GL_CLAMP's border colour has no WebGL form.
int WebGlWrap(GLenum wrap) {
    return wrap == GL_CLAMP ? 0x812F /* CLAMP_TO_EDGE */ : static_cast<int>(wrap);
}

void SendParameters(const TextureObject& texture) {
    if (texture.handle == 0) return;
    helvane_webgl_texture_parameters(texture.handle, static_cast<int>(texture.minFilter),
                                     static_cast<int>(texture.magFilter), WebGlWrap(texture.wrapS),
                                     WebGlWrap(texture.wrapT));
}

bool IsComplete(const TextureObject& texture) {
    const TextureLevel& base = texture.levels[0];
    if (base.width == 0 || base.height == 0) return false;
    if (!IsMipmapFilter(texture.minFilter)) return true;
    int width = base.width;
    int height = base.height;
    for (int level = 1; width > 1 || height > 1; ++level) {
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
        const TextureLevel& found = texture.levels[static_cast<std::size_t>(level)];
        if (found.width != width || found.height != height || found.base != base.base) return false;
    }
    return true;
}

TextureObject& Bound(Context& context) {
    return TextureNamed(context, context.boundTexture);
}

TextureObject* FindTexture(Context& context, GLuint name) {
    for (auto& [textureName, texture] : context.textures) {
        if (textureName == name) return &texture;
    }
    return nullptr;
}

}  // namespace

TextureObject& TextureNamed(Context& context, GLuint name) {
    if (TextureObject* found = FindTexture(context, name)) return *found;
    return context.textures.emplace_back(name, TextureObject{}).second;
}

int TextureToDraw(Context& context) {
    if (!IsEnabled(context, GL_TEXTURE_2D)) return 0;
    const TextureObject& texture = Bound(context);
    return IsComplete(texture) ? texture.handle : 0;
}

}  // namespace webgl

using webgl::Context;
using webgl::CurrentOutsideBegin;
using webgl::RecordError;

void GLAPIENTRY glGenTextures(GLsizei n, GLuint* textures) {
    Context* context = CurrentOutsideBegin();
    if (context == nullptr) return;
    if (n < 0) {
        RecordError(*context, GL_INVALID_VALUE);
        return;
    }
    for (GLsizei i = 0; i < n; ++i) {
        while (webgl::FindTexture(*context, context->nextTextureName) != nullptr) ++context->nextTextureName;
        const GLuint name = context->nextTextureName++;
        webgl::TextureNamed(*context, name);
        textures[i] = name;
    }
}

// A name not made by glGenTextures becomes a texture when first bound, as in GL 1.1.
void GLAPIENTRY glBindTexture(GLenum target, GLuint texture) {
    Context* context = CurrentOutsideBegin();
    if (context == nullptr) return;
    if (target != GL_TEXTURE_2D) {
        RecordError(*context, GL_INVALID_ENUM);
        return;
    }
    webgl::TextureNamed(*context, texture);
    context->boundTexture = texture;
}

void GLAPIENTRY glPixelStorei(GLenum pname, GLint param) {
    Context* context = CurrentOutsideBegin();
    if (context == nullptr) return;
    webgl::PixelStore& store = context->pixelStore;
    switch (pname) {
    case GL_UNPACK_ALIGNMENT:
    case GL_PACK_ALIGNMENT:
        if (param != 1 && param != 2 && param != 4 && param != 8) {
            RecordError(*context, GL_INVALID_VALUE);
            return;
        }
        if (pname == GL_UNPACK_ALIGNMENT) store.unpackAlignment = param;
        return;
    case GL_UNPACK_ROW_LENGTH:
    case GL_UNPACK_SKIP_ROWS:
    case GL_UNPACK_SKIP_PIXELS:
    case GL_PACK_ROW_LENGTH:
    case GL_PACK_SKIP_ROWS:
    case GL_PACK_SKIP_PIXELS:
        if (param < 0) {
            RecordError(*context, GL_INVALID_VALUE);
            return;
        }
        if (pname == GL_UNPACK_ROW_LENGTH) store.unpackRowLength = param;
        if (pname == GL_UNPACK_SKIP_ROWS) store.unpackSkipRows = param;
        if (pname == GL_UNPACK_SKIP_PIXELS) store.unpackSkipPixels = param;
        return;
    // Byte order and bit order mean nothing for the unsigned-byte pixels taken; the pack
    // settings nothing without glReadPixels.
    case GL_UNPACK_SWAP_BYTES:
    case GL_UNPACK_LSB_FIRST:
    case GL_PACK_SWAP_BYTES:
    case GL_PACK_LSB_FIRST:
        return;
    default:
        RecordError(*context, GL_INVALID_ENUM);
        return;
    }
}

void GLAPIENTRY glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                             GLint border, GLenum format, GLenum type, const GLvoid* pixels) {
    Context* context = CurrentOutsideBegin();
    if (context == nullptr) return;
    if (target != GL_TEXTURE_2D || webgl::Components(format) == 0 || type != GL_UNSIGNED_BYTE) {
        RecordError(*context, GL_INVALID_ENUM);
        return;
    }
    const GLenum base = webgl::BaseFormat(internalFormat);
    // A size past the browser's limit is refused as GL refuses one past its own: the level
    // stays as it was, so a texture that had no image stays incomplete and draws untextured.
    const int limit = context->maxTextureSize;
    int levels = 1;
    for (int side = limit; side > 1; side /= 2) ++levels;
    if (base == 0 || border != 0 || level < 0 || level >= levels || width < 0 || height < 0) {
        RecordError(*context, GL_INVALID_VALUE);
        return;
    }
    // The page says so of a picture past the limit: it is told, and never asks WebGL itself.
    if (width > (limit >> level) || height > (limit >> level)) {
        if (level == 0) helvane_webgl_report_image(width, height, webgl::kImageTooLarge, limit);
        RecordError(*context, GL_INVALID_VALUE);
        return;
    }
    webgl::TextureObject& texture = webgl::Bound(*context);
    // Worked out in 64 bits: at the larger browsers' limits the bytes pass 32 bits. No room for
    // them is GL_OUT_OF_MEMORY, as in GL, and the level stays as it was.
    const std::uint64_t texelBytes = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4;
    std::unique_ptr<GLubyte[]> texels;
    if (pixels != nullptr && texelBytes != 0) {
        if (texelBytes <= std::numeric_limits<std::size_t>::max()) {
            texels.reset(new (std::nothrow) GLubyte[static_cast<std::size_t>(texelBytes)]);
        }
        if (texels == nullptr) {
            if (level == 0) helvane_webgl_report_image(width, height, webgl::kImageNoMemory, limit);
            RecordError(*context, GL_OUT_OF_MEMORY);
            return;
        }
        const webgl::PixelStore& store = context->pixelStore;
        const std::size_t components = static_cast<std::size_t>(webgl::Components(format));
        const std::size_t rowPixels = static_cast<std::size_t>(store.unpackRowLength > 0 ? store.unpackRowLength : width);
        const std::size_t alignment = static_cast<std::size_t>(store.unpackAlignment);
        const std::size_t stride = (rowPixels * components + alignment - 1) / alignment * alignment;
        const auto* source = static_cast<const GLubyte*>(pixels) + static_cast<std::size_t>(store.unpackSkipRows) * stride +
                             static_cast<std::size_t>(store.unpackSkipPixels) * components;
        GLubyte* out = texels.get();
        for (GLsizei y = 0; y < height; ++y) {
            const GLubyte* pixel = source + static_cast<std::size_t>(y) * stride;
            for (GLsizei x = 0; x < width; ++x, pixel += components, out += 4) webgl::ToTexel(pixel, format, base, out);
        }
    }
    if (texture.handle == 0) {
        texture.handle = helvane_webgl_texture_create();
        webgl::SendParameters(texture);
    }
    texture.levels[static_cast<std::size_t>(level)] = webgl::TextureLevel{width, height, base};
    if (texture.handle != 0 && width > 0 && height > 0) {
        helvane_webgl_texture_image(texture.handle, level, width, height, texels.get());
    }
    if (level == 0) helvane_webgl_report_image(width, height, webgl::kImageTaken, limit);
}

void GLAPIENTRY glTexParameteri(GLenum target, GLenum pname, GLint param) {
    Context* context = CurrentOutsideBegin();
    if (context == nullptr) return;
    if (target != GL_TEXTURE_2D) {
        RecordError(*context, GL_INVALID_ENUM);
        return;
    }
    webgl::TextureObject& texture = webgl::Bound(*context);
    const auto value = static_cast<GLenum>(param);
    switch (pname) {
    case GL_TEXTURE_MIN_FILTER:
        if (value != GL_NEAREST && value != GL_LINEAR && value != GL_NEAREST_MIPMAP_NEAREST &&
            value != GL_LINEAR_MIPMAP_NEAREST && value != GL_NEAREST_MIPMAP_LINEAR &&
            value != GL_LINEAR_MIPMAP_LINEAR) {
            break;
        }
        texture.minFilter = value;
        webgl::SendParameters(texture);
        return;
    case GL_TEXTURE_MAG_FILTER:
        if (value != GL_NEAREST && value != GL_LINEAR) break;
        texture.magFilter = value;
        webgl::SendParameters(texture);
        return;
    case GL_TEXTURE_WRAP_S:
    case GL_TEXTURE_WRAP_T:
        if (value != GL_REPEAT && value != GL_CLAMP) break;
        (pname == GL_TEXTURE_WRAP_S ? texture.wrapS : texture.wrapT) = value;
        webgl::SendParameters(texture);
        return;
    // Recorded by GL for keeping textures resident; WebGL has no such choice.
    case GL_TEXTURE_PRIORITY:
        return;
    default:
        break;
    }
    RecordError(*context, GL_INVALID_ENUM);
}
