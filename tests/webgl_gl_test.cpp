// The browser's OpenGL 1.1 (platform/webgl/) on its own, built natively over a recording
// stand-in for its JavaScript (support/recording_webgl_calls.h): what reaches WebGL for each
// GL call, and what glGetError says. The frame comparison in the browser cases proves what the
// program draws; this proves the rest of its contract (docs/platform-layer.md), which the program's
// own calls cannot reach (formats, unpacking, completeness, every primitive, errors).
#include "recording_webgl_calls.h"
#include "webgl_contexts.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using recording_webgl::Recorded;
using Texel = std::array<std::uint8_t, 4>;

constexpr GLenum kClampToEdge = 0x812F;  // WebGL's name for what GL_CLAMP becomes

class WebGlTest : public ::testing::Test {
protected:
    void SetUp() override {
        Recorded() = {};
        context = webgl::CreateContext({true, true, false});
        ASSERT_NE(context, nullptr);
        webgl::MakeCurrent(context);
    }
    void TearDown() override {
        webgl::DeleteContext(context);
    }

    webgl::Context* context = nullptr;
};

// Every error glGetError gives until it says GL_NO_ERROR (at most eight).
std::vector<GLenum> Errors() {
    std::vector<GLenum> errors;
    for (GLenum error = glGetError(); error != GL_NO_ERROR && errors.size() < 8; error = glGetError()) {
        errors.push_back(error);
    }
    return errors;
}

// How often the layer made the JavaScript call `name`.
long Called(const char* name) {
    return std::count(Recorded().log.begin(), Recorded().log.end(), name);
}

// One quad, corners with texture coordinates: the WebGL texture it was drawn with (0 for the
// white one), or -1 when nothing was drawn.
int DrawQuad() {
    const std::size_t before = Recorded().draws.size();
    glBegin(GL_QUADS);
    constexpr std::array<std::array<float, 2>, 4> corners = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
    for (const auto& [x, y] : corners) {
        glTexCoord2f(x, y);
        glVertex3f(x, y, 0.0f);
    }
    glEnd();
    return Recorded().draws.size() == before ? -1 : Recorded().draws.back().texture;
}

// Level `level` of the bound texture from one pixel per texel, given as `format` bytes.
void Image(GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLenum format = GL_RGBA,
           const std::vector<std::uint8_t>& pixels = std::vector<std::uint8_t>(4096, 7)) {
    glTexImage2D(GL_TEXTURE_2D, level, internalFormat, width, height, 0, format, GL_UNSIGNED_BYTE, pixels.data());
}

Texel TexelAt(const recording_webgl::Image& image, int x, int y) {
    const auto at = static_cast<std::size_t>((y * image.width + x) * 4);
    return {image.texels[at], image.texels[at + 1], image.texels[at + 2], image.texels[at + 3]};
}

// Every internal format glTexImage2D takes, by the base format it stands for: one RGBA pixel
// (10, 20, 30, 40) becomes the texel GL_MODULATE multiplies the colour by.
TEST_F(WebGlTest, EveryInternalFormatBecomesItsBaseFormatsTexel) {
    struct Base {
        const char* name;
        std::vector<GLint> formats;
        Texel texel;
    };
    const std::vector<Base> bases = {
        {"luminance", {1, GL_LUMINANCE, GL_LUMINANCE4, GL_LUMINANCE8, GL_LUMINANCE12, GL_LUMINANCE16},
         {10, 10, 10, 255}},
        {"luminance and alpha",
         {2, GL_LUMINANCE_ALPHA, GL_LUMINANCE4_ALPHA4, GL_LUMINANCE6_ALPHA2, GL_LUMINANCE8_ALPHA8,
          GL_LUMINANCE12_ALPHA4, GL_LUMINANCE12_ALPHA12, GL_LUMINANCE16_ALPHA16},
         {10, 10, 10, 40}},
        {"rgb", {3, GL_RGB, GL_R3_G3_B2, GL_RGB4, GL_RGB5, GL_RGB8, GL_RGB10, GL_RGB12, GL_RGB16}, {10, 20, 30, 255}},
        {"rgba", {4, GL_RGBA, GL_RGBA2, GL_RGBA4, GL_RGB5_A1, GL_RGBA8, GL_RGB10_A2, GL_RGBA12, GL_RGBA16},
         {10, 20, 30, 40}},
        {"alpha", {GL_ALPHA, GL_ALPHA4, GL_ALPHA8, GL_ALPHA12, GL_ALPHA16}, {255, 255, 255, 40}},
        {"intensity", {GL_INTENSITY, GL_INTENSITY4, GL_INTENSITY8, GL_INTENSITY12, GL_INTENSITY16},
         {10, 10, 10, 10}},
    };
    for (const Base& base : bases) {
        for (const GLint format : base.formats) {
            SCOPED_TRACE(std::string(base.name) + " format " + std::to_string(format));
            Image(0, format, 1, 1, GL_RGBA, {10, 20, 30, 40});
            ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
            ASSERT_FALSE(Recorded().images.empty());
            EXPECT_EQ(TexelAt(Recorded().images.back(), 0, 0), base.texel);
            Recorded().images.clear();
        }
    }
    // Formats GL 1.1 has no texture of, and pixel formats given as internal ones.
    for (const GLint refused : {0, 5, GL_COLOR_INDEX, GL_DEPTH_COMPONENT, GL_RED, GL_BGRA}) {
        SCOPED_TRACE(refused);
        Image(0, refused, 1, 1);
        EXPECT_EQ(Errors(), std::vector<GLenum>{GL_INVALID_VALUE});
    }
    EXPECT_TRUE(Recorded().images.empty());
}

// Each pixel format as GL 1.1 turns it into RGBA (luminance into red, green and blue, missing
// colours 0, missing alpha 1), then into the internal format's texel.
TEST_F(WebGlTest, PixelFormatsBecomeRgbaThenTheTexel) {
    struct Case {
        GLenum format;
        std::vector<std::uint8_t> pixel;
        GLint internalFormat;
        Texel texel;
    };
    const std::vector<Case> cases = {
        {GL_RED, {90}, GL_RGBA, {90, 0, 0, 255}},
        {GL_GREEN, {90}, GL_RGBA, {0, 90, 0, 255}},
        {GL_BLUE, {90}, GL_RGBA, {0, 0, 90, 255}},
        {GL_ALPHA, {90}, GL_RGBA, {0, 0, 0, 90}},
        {GL_LUMINANCE, {90}, GL_RGBA, {90, 90, 90, 255}},
        {GL_LUMINANCE_ALPHA, {90, 60}, GL_RGBA, {90, 90, 90, 60}},
        {GL_RGB, {90, 60, 30}, GL_RGBA, {90, 60, 30, 255}},
        {GL_RGBA, {90, 60, 30, 15}, GL_RGBA, {90, 60, 30, 15}},
        // Across: the internal format keeps what its base holds of the RGBA pixel.
        {GL_RGB, {90, 60, 30}, GL_ALPHA, {255, 255, 255, 255}},
        {GL_RGB, {90, 60, 30}, GL_LUMINANCE, {90, 90, 90, 255}},
        {GL_GREEN, {90}, GL_INTENSITY, {0, 0, 0, 0}},
        {GL_LUMINANCE_ALPHA, {90, 60}, GL_RGB, {90, 90, 90, 255}},
        {GL_ALPHA, {90}, GL_LUMINANCE_ALPHA, {0, 0, 0, 90}},
    };
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE("format " + std::to_string(c.format) + " into " + std::to_string(c.internalFormat));
        Image(0, c.internalFormat, 1, 1, c.format, c.pixel);
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_EQ(TexelAt(Recorded().images.back(), 0, 0), c.texel);
    }
}

// What glTexImage2D refuses, and with which error; nothing reaches WebGL for any of them.
TEST_F(WebGlTest, ImagesOutsideTheContractAreRefused) {
    const std::vector<std::uint8_t> pixels(64, 1);
    struct Case {
        const char* what;
        GLenum target;
        GLint level;
        GLsizei width;
        GLint border;
        GLenum format;
        GLenum type;
        GLenum error;
    };
    const std::vector<Case> cases = {
        {"a 1D target", GL_TEXTURE_1D, 0, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, GL_INVALID_ENUM},
        {"colour-index pixels", GL_TEXTURE_2D, 0, 2, 0, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, GL_INVALID_ENUM},
        {"depth pixels", GL_TEXTURE_2D, 0, 2, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, GL_INVALID_ENUM},
        {"float pixels", GL_TEXTURE_2D, 0, 2, 0, GL_RGBA, GL_FLOAT, GL_INVALID_ENUM},
        {"bitmap pixels", GL_TEXTURE_2D, 0, 2, 0, GL_RGBA, GL_BITMAP, GL_INVALID_ENUM},
        {"a border", GL_TEXTURE_2D, 0, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, GL_INVALID_VALUE},
        {"a negative level", GL_TEXTURE_2D, -1, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, GL_INVALID_VALUE},
        {"a negative width", GL_TEXTURE_2D, 0, -2, 0, GL_RGBA, GL_UNSIGNED_BYTE, GL_INVALID_VALUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        glTexImage2D(c.target, c.level, GL_RGBA, c.width, 2, c.border, c.format, c.type, pixels.data());
        EXPECT_EQ(Errors(), std::vector<GLenum>{c.error});
    }
    EXPECT_TRUE(Recorded().images.empty());
}

// Where each row of pixels starts, as glPixelStorei's unpack settings say: `stride` bytes from
// row to row, the first pixel `first` bytes in. The pixels are their own offsets.
TEST_F(WebGlTest, UnpackSettingsPickThePixels) {
    struct Case {
        GLenum format;
        int components;
        GLsizei width;
        GLint alignment;
        GLint rowLength;
        GLint skipRows;
        GLint skipPixels;
        int stride;
        int first;
    };
    const std::vector<Case> cases = {
        {GL_RGB, 3, 3, 4, 0, 0, 0, 12, 0},  // 9 bytes, padded to 12
        {GL_RGB, 3, 3, 1, 0, 0, 0, 9, 0},
        {GL_RGB, 3, 3, 2, 0, 0, 0, 10, 0},
        {GL_RGB, 3, 3, 8, 0, 0, 0, 16, 0},
        {GL_RGBA, 4, 3, 8, 0, 0, 0, 16, 0},
        {GL_RGBA, 4, 3, 4, 0, 0, 0, 12, 0},
        {GL_LUMINANCE, 1, 5, 4, 0, 0, 0, 8, 0},
        {GL_LUMINANCE_ALPHA, 2, 3, 4, 0, 0, 0, 8, 0},
        {GL_RGB, 3, 2, 1, 5, 0, 0, 15, 0},
        {GL_RGB, 3, 2, 4, 5, 0, 0, 16, 0},
        {GL_RGB, 3, 2, 1, 0, 2, 0, 6, 12},
        {GL_RGB, 3, 2, 4, 6, 1, 3, 20, 29},
        {GL_LUMINANCE, 1, 3, 8, 7, 2, 1, 8, 17},
    };
    std::vector<std::uint8_t> pixels(256);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i);
    constexpr GLsizei height = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE("format " + std::to_string(c.format) + ", width " + std::to_string(c.width) + ", alignment " +
                     std::to_string(c.alignment) + ", row length " + std::to_string(c.rowLength) + ", skipping " +
                     std::to_string(c.skipRows) + " rows and " + std::to_string(c.skipPixels) + " pixels");
        glPixelStorei(GL_UNPACK_ALIGNMENT, c.alignment);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, c.rowLength);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, c.skipRows);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, c.skipPixels);
        // The pack settings are glReadPixels', and leave unpacking alone.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ROW_LENGTH, 1);
        Image(0, GL_RGBA, c.width, height, c.format, pixels);
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        const recording_webgl::Image& image = Recorded().images.back();
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const auto at = static_cast<std::uint8_t>(c.first + y * c.stride + x * c.components);
                const Texel texel = TexelAt(image, x, y);
                EXPECT_EQ(texel[0], at) << "at " << x << ", " << y;
                if (c.components >= 3) {
                    EXPECT_EQ(texel[2], at + 2) << "at " << x << ", " << y;
                }
            }
        }
    }
}

TEST_F(WebGlTest, UnpackSettingsAreCheckedAsGlChecksThem) {
    struct Case {
        GLenum name;
        GLint value;
        GLenum error;
    };
    const std::vector<Case> cases = {
        {GL_UNPACK_ALIGNMENT, 3, GL_INVALID_VALUE},     {GL_UNPACK_ALIGNMENT, 0, GL_INVALID_VALUE},
        {GL_UNPACK_ALIGNMENT, 16, GL_INVALID_VALUE},    {GL_PACK_ALIGNMENT, 5, GL_INVALID_VALUE},
        {GL_UNPACK_ROW_LENGTH, -1, GL_INVALID_VALUE},   {GL_UNPACK_SKIP_ROWS, -1, GL_INVALID_VALUE},
        {GL_UNPACK_SKIP_PIXELS, -1, GL_INVALID_VALUE},  {GL_PACK_SKIP_ROWS, -1, GL_INVALID_VALUE},
        {GL_TEXTURE_2D, 1, GL_INVALID_ENUM},            {GL_UNPACK_SWAP_BYTES, 1, GL_NO_ERROR},
        {GL_UNPACK_LSB_FIRST, 1, GL_NO_ERROR},          {GL_PACK_SKIP_PIXELS, 2, GL_NO_ERROR},
    };
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE("name " + std::to_string(c.name) + " = " + std::to_string(c.value));
        glPixelStorei(c.name, c.value);
        EXPECT_EQ(glGetError(), c.error);
    }
    // The refused values changed nothing: rows of 3 RGB pixels are still 9 bytes apart.
    std::vector<std::uint8_t> pixels(32);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i);
    Image(0, GL_RGB, 3, 2, GL_RGB, pixels);
    EXPECT_EQ(TexelAt(Recorded().images.back(), 0, 1)[0], 9);
}

// GL 1.1's completeness: what a textured quad draws with, for the levels given and the
// minifying filter. An incomplete texture draws in the current colour (white), untextured.
TEST_F(WebGlTest, OnlyCompleteTexturesDrawTextured) {
    struct Level {
        GLint level;
        GLsizei width;
        GLsizei height;
        GLint format = GL_RGB;
    };
    struct Case {
        const char* what;
        std::vector<Level> levels;
        GLenum minFilter;  // 0: GL's default, GL_NEAREST_MIPMAP_LINEAR
        bool textured;
    };
    const std::vector<Case> cases = {
        {"no image", {}, GL_LINEAR, false},
        {"level 0 under GL_LINEAR", {{0, 4, 2}}, GL_LINEAR, true},
        {"level 0 under GL_NEAREST", {{0, 3, 5}}, GL_NEAREST, true},
        {"level 0 alone under the default filter", {{0, 4, 2}}, 0, false},
        {"the whole chain", {{0, 4, 2}, {1, 2, 1}, {2, 1, 1}}, 0, true},
        {"odd sides halved downwards", {{0, 5, 3}, {1, 2, 1}, {2, 1, 1}}, GL_NEAREST_MIPMAP_NEAREST, true},
        {"a level missing", {{0, 4, 2}, {2, 1, 1}}, GL_LINEAR_MIPMAP_LINEAR, false},
        {"a level of the wrong size", {{0, 4, 2}, {1, 2, 2}, {2, 1, 1}}, GL_LINEAR_MIPMAP_NEAREST, false},
        {"a level of another base format", {{0, 4, 2}, {1, 2, 1, GL_RGBA}, {2, 1, 1}}, GL_NEAREST_MIPMAP_LINEAR,
         false},
        {"sized formats of one base", {{0, 4, 2, GL_RGB8}, {1, 2, 1, 3}, {2, 1, 1, GL_RGB5}}, 0, true},
        {"levels past the chain", {{0, 2, 2}, {1, 1, 1}, {5, 2, 1}}, 0, true},
        {"an empty level 0", {{0, 0, 0}}, GL_LINEAR, false},
        {"level 0 emptied again", {{0, 4, 2}, {0, 0, 2}}, GL_LINEAR, false},
        {"a level 0 past the limit", {{0, 65, 1}}, GL_LINEAR, false},
    };
    glEnable(GL_TEXTURE_2D);
    GLuint name = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        glBindTexture(GL_TEXTURE_2D, ++name);
        if (c.minFilter != 0) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(c.minFilter));
        for (const Level& level : c.levels) Image(level.level, level.format, level.width, level.height);
        glGetError();
        const int texture = DrawQuad();
        if (c.textured) {
            ASSERT_FALSE(Recorded().images.empty());
            EXPECT_EQ(texture, Recorded().images.back().texture);
        } else {
            EXPECT_EQ(texture, 0);
        }
    }
    // The filter is part of it: a lone level 0 draws once the filter needs no mipmaps.
    glBindTexture(GL_TEXTURE_2D, ++name);
    Image(0, GL_RGB, 4, 4);
    EXPECT_EQ(DrawQuad(), 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    EXPECT_EQ(DrawQuad(), Recorded().images.back().texture);
}

TEST_F(WebGlTest, TexturesDrawOnlyWithTexturingOn) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    Image(0, GL_RGB, 2, 2);
    EXPECT_EQ(DrawQuad(), 0);
    glEnable(GL_TEXTURE_2D);
    // The default texture, name 0, takes images as any other.
    EXPECT_EQ(DrawQuad(), Recorded().images.back().texture);
    EXPECT_NE(Recorded().images.back().texture, 0);
}

// Texture names as GL 1.1 gives them, each texture its own WebGL texture, made at its first
// image with its parameters as they stand, and the parameters in WebGL's names.
TEST_F(WebGlTest, TextureObjectsAndTheirParameters) {
    glBindTexture(GL_TEXTURE_2D, 2);  // a name nobody generated becomes a texture when bound
    GLuint names[3] = {};
    glGenTextures(3, names);
    EXPECT_EQ(names[0], 1u);
    EXPECT_EQ(names[1], 3u);
    EXPECT_EQ(names[2], 4u);
    EXPECT_TRUE(Recorded().parameters.empty());

    glBindTexture(GL_TEXTURE_2D, names[0]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    EXPECT_TRUE(Recorded().parameters.empty());
    Image(0, GL_RGB, 2, 2);
    ASSERT_EQ(Recorded().parameters.size(), 1u);
    const recording_webgl::Parameters first = Recorded().parameters.back();
    EXPECT_EQ(first.texture, Recorded().images.back().texture);
    EXPECT_EQ(first.minFilter, GL_NEAREST_MIPMAP_LINEAR);
    EXPECT_EQ(first.magFilter, GL_LINEAR);
    EXPECT_EQ(first.wrapS, static_cast<int>(kClampToEdge));
    EXPECT_EQ(first.wrapT, GL_REPEAT);

    glBindTexture(GL_TEXTURE_2D, names[1]);
    Image(0, GL_RGB, 2, 2);
    EXPECT_NE(Recorded().images.back().texture, first.texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_PRIORITY, 1);
    EXPECT_EQ(Recorded().parameters.back().magFilter, GL_NEAREST);
    EXPECT_EQ(Recorded().parameters.back().wrapT, static_cast<int>(kClampToEdge));
    EXPECT_EQ(Recorded().texturesMade, 2);

    struct Refused {
        GLenum target;
        GLenum name;
        GLint value;
    };
    for (const Refused& refused : std::vector<Refused>{{GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_LINEAR},
                                                       {GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_REPEAT},
                                                       {GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR_MIPMAP_LINEAR},
                                                       {GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_LINEAR},
                                                       {GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, 0}}) {
        SCOPED_TRACE("name " + std::to_string(refused.name) + " = " + std::to_string(refused.value));
        glTexParameteri(refused.target, refused.name, refused.value);
        EXPECT_EQ(Errors(), std::vector<GLenum>{GL_INVALID_ENUM});
    }
    EXPECT_EQ(Recorded().parameters.back().magFilter, GL_NEAREST);
}

// The browser's MAX_TEXTURE_SIZE (64 here), asked once per context: a level larger than the
// limit allows at its level is refused and leaves the texture as it was. The page is told what
// became of each level-0 image (taken, or past the limit with the limit), of no other level.
TEST_F(WebGlTest, TheBrowsersTextureLimit) {
    struct Case {
        GLint level;
        GLsizei width;
        GLsizei height;
        bool taken;
    };
    const std::vector<Case> cases = {
        {0, 64, 64, true}, {0, 65, 1, false}, {0, 1, 65, false}, {1, 32, 32, true}, {1, 33, 1, false},
        {6, 1, 1, true},   {7, 1, 1, false},  {32, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + ", " + std::to_string(c.width) + " x " +
                     std::to_string(c.height));
        const std::size_t before = Recorded().images.size();
        Recorded().reports.clear();
        Image(c.level, GL_RGB, c.width, c.height, GL_RGB, std::vector<std::uint8_t>(64 * 64 * 3));
        EXPECT_EQ(Errors(), c.taken ? std::vector<GLenum>{} : std::vector<GLenum>{GL_INVALID_VALUE});
        EXPECT_EQ(Recorded().images.size(), before + (c.taken ? 1 : 0));
        using Report = std::vector<std::array<int, 4>>;
        const Report told = c.level == 0 ? Report{{c.width, c.height, c.taken ? 0 : 1, 64}} : Report{};
        EXPECT_EQ(Recorded().reports, told);
    }
    glEnable(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    const int drawn = DrawQuad();
    EXPECT_NE(drawn, 0);
    Image(0, GL_RGB, 128, 4);
    EXPECT_EQ(DrawQuad(), drawn);
    webgl::MakeCurrent(nullptr);
    webgl::MakeCurrent(context);
    EXPECT_EQ(Called("max_texture_size"), 1);
}

// No room for the texels is GL_OUT_OF_MEMORY, not a crash (the test runs with the sanitizer's
// allocator allowed to fail).
TEST_F(WebGlTest, NoRoomForTheTexelsIsOutOfMemory) {
    webgl::DeleteContext(context);
    Recorded().maxTextureSize = 1 << 30;
    context = webgl::CreateContext({true, true, false});
    webgl::MakeCurrent(context);
    Image(0, GL_RGBA, 1 << 30, 1 << 30);
    EXPECT_EQ(Errors(), std::vector<GLenum>{GL_OUT_OF_MEMORY});
    EXPECT_TRUE(Recorded().images.empty());
    EXPECT_EQ(Recorded().reports, (std::vector<std::array<int, 4>>{{1 << 30, 1 << 30, 2, 1 << 30}}));
}

// Every primitive of glBegin as WebGL draws it: the corners given, in the order drawn, and the
// corners of a primitive left incomplete dropped.
TEST_F(WebGlTest, EveryPrimitiveReachesWebGl) {
    struct Case {
        GLenum primitive;
        int corners;
        GLenum mode;
        std::vector<int> drawn;  // empty: nothing drawn
    };
    const std::vector<Case> cases = {
        {GL_POINTS, 3, GL_POINTS, {0, 1, 2}},
        {GL_POINTS, 0, GL_POINTS, {}},
        {GL_LINES, 5, GL_LINES, {0, 1, 2, 3}},
        {GL_LINES, 1, GL_LINES, {}},
        {GL_LINE_STRIP, 3, GL_LINE_STRIP, {0, 1, 2}},
        {GL_LINE_STRIP, 1, GL_LINE_STRIP, {}},
        {GL_LINE_LOOP, 2, GL_LINE_LOOP, {0, 1}},
        {GL_TRIANGLES, 7, GL_TRIANGLES, {0, 1, 2, 3, 4, 5}},
        {GL_TRIANGLES, 2, GL_TRIANGLES, {}},
        {GL_TRIANGLE_STRIP, 4, GL_TRIANGLE_STRIP, {0, 1, 2, 3}},
        {GL_TRIANGLE_STRIP, 2, GL_TRIANGLE_STRIP, {}},
        {GL_TRIANGLE_FAN, 5, GL_TRIANGLE_FAN, {0, 1, 2, 3, 4}},
        {GL_QUADS, 9, GL_TRIANGLES, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}},
        {GL_QUADS, 3, GL_TRIANGLES, {}},
        {GL_QUAD_STRIP, 7, GL_TRIANGLES, {0, 1, 3, 0, 3, 2, 2, 3, 5, 2, 5, 4}},
        {GL_QUAD_STRIP, 3, GL_TRIANGLES, {}},
        {GL_POLYGON, 5, GL_TRIANGLE_FAN, {0, 1, 2, 3, 4}},
        {GL_POLYGON, 2, GL_TRIANGLE_FAN, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("primitive " + std::to_string(c.primitive) + " of " + std::to_string(c.corners) + " corners");
        Recorded().draws.clear();
        glBegin(c.primitive);
        for (int i = 0; i < c.corners; ++i) {
            const auto f = static_cast<float>(i);
            glTexCoord2f(100 + f, 200 + f);
            glVertex3f(f, 10 + f, 20 + f);
        }
        glEnd();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        if (c.drawn.empty()) {
            EXPECT_TRUE(Recorded().draws.empty());
            continue;
        }
        ASSERT_EQ(Recorded().draws.size(), 1u);
        const recording_webgl::Draw& draw = Recorded().draws[0];
        EXPECT_EQ(draw.mode, static_cast<int>(c.mode));
        std::vector<float> expected;
        for (const int i : c.drawn) {
            const auto f = static_cast<float>(i);
            expected.insert(expected.end(), {f, 10 + f, 20 + f, 100 + f, 200 + f});
        }
        EXPECT_EQ(draw.vertices, expected);
    }
    // Not a primitive: nothing begins, so the glEnd after it is out of place too (the first
    // error is the one kept).
    glBegin(GL_POLYGON + 1);
    glVertex3f(0, 0, 0);
    glEnd();
    EXPECT_EQ(Errors(), std::vector<GLenum>{GL_INVALID_ENUM});
}

// The three matrices reach each draw as GL multiplies them: each call onto the current matrix,
// on its right.
TEST_F(WebGlTest, MatricesAsGlMultipliesThem) {
    glMatrixMode(GL_PROJECTION);
    gluPerspective(90.0, 2.0, 1.0, 3.0);
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(1, 2, 3);
    glRotatef(90, 0, 0, 2);  // the axis made unit length
    glRotatef(45, 0, 0, 0);  // no axis, no rotation
    glMatrixMode(GL_TEXTURE);
    glTranslatef(5, 0, 0);
    glLoadIdentity();
    glTranslatef(0.5f, 0, 0);
    glMatrixMode(GL_COLOR);  // refused: the texture matrix stays current
    glTranslatef(0, 0.25f, 0);
    EXPECT_EQ(Errors(), std::vector<GLenum>{GL_INVALID_ENUM});
    DrawQuad();
    ASSERT_EQ(Recorded().draws.size(), 1u);
    const std::array<float, 48> expected = {
        0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1,     // modelview: translate, then rotate x onto y
        0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2, -1, 0, 0, -3, 0,  // projection: GLU's perspective
        1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0.25f, 0, 1,  // texture
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(Recorded().draws[0].matrices[i], expected[i], 1e-6f) << "matrix " << i / 16 << ", element " << i % 16;
    }
    // Arguments that make no perspective leave the matrix as it was.
    glMatrixMode(GL_PROJECTION);
    gluPerspective(90.0, 2.0, 1.0, 1.0);
    gluPerspective(0.0, 2.0, 1.0, 3.0);
    gluPerspective(90.0, 0.0, 1.0, 3.0);
    DrawQuad();
    EXPECT_EQ(Recorded().draws[1].matrices, Recorded().draws[0].matrices);
}

// GL's checks of each call's arguments: the error recorded, and only the first kept until
// glGetError takes it.
TEST_F(WebGlTest, ErrorsAsGlRecordsThem) {
    GLuint name = 0;
    struct Case {
        const char* what;
        std::function<void()> call;
        GLenum error;
    };
    const std::vector<Case> cases = {
        {"glMatrixMode(GL_COLOR)", [] { glMatrixMode(GL_COLOR); }, GL_INVALID_ENUM},
        {"glBegin(past GL_POLYGON)", [] { glBegin(GL_POLYGON + 1); }, GL_INVALID_ENUM},
        {"glEnd without glBegin", [] { glEnd(); }, GL_INVALID_OPERATION},
        {"glClear of an unknown bit", [] { glClear(GL_COLOR_BUFFER_BIT | 0x1); }, GL_INVALID_VALUE},
        {"glViewport of a negative width", [] { glViewport(0, 0, -1, 1); }, GL_INVALID_VALUE},
        {"glViewport of a negative height", [] { glViewport(0, 0, 1, -1); }, GL_INVALID_VALUE},
        {"glDepthFunc(GL_NEVER - 1)", [] { glDepthFunc(GL_NEVER - 1); }, GL_INVALID_ENUM},
        {"glDepthFunc(GL_ALWAYS + 1)", [] { glDepthFunc(GL_ALWAYS + 1); }, GL_INVALID_ENUM},
        {"glEnable(GL_TEXTURE_3D)", [] { glEnable(GL_TEXTURE_3D); }, GL_INVALID_ENUM},
        {"glHint of no target", [] { glHint(GL_TEXTURE_2D, GL_NICEST); }, GL_INVALID_ENUM},
        {"glHint of no mode", [] { glHint(GL_FOG_HINT, GL_LINEAR); }, GL_INVALID_ENUM},
        {"glShadeModel(GL_LINEAR)", [] { glShadeModel(GL_LINEAR); }, GL_INVALID_ENUM},
        {"glGenTextures(-1)", [&] { glGenTextures(-1, &name); }, GL_INVALID_VALUE},
        {"glBindTexture(GL_TEXTURE_1D)", [] { glBindTexture(GL_TEXTURE_1D, 1); }, GL_INVALID_ENUM},
        {"glClear between glBegin and glEnd", [] { glBegin(GL_POINTS); glClear(GL_COLOR_BUFFER_BIT); glEnd(); },
         GL_INVALID_OPERATION},
        {"glEnable between glBegin and glEnd", [] { glBegin(GL_POINTS); glEnable(GL_BLEND); glEnd(); },
         GL_INVALID_OPERATION},
        {"glGetError between glBegin and glEnd", [] { glBegin(GL_POINTS); EXPECT_EQ(glGetError(), 0u); glEnd(); },
         GL_INVALID_OPERATION},
        // Taken as GL takes them.
        {"glClear of every buffer", [] { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT |
                                                 GL_ACCUM_BUFFER_BIT); }, GL_NO_ERROR},
        {"glEnable(GL_LIGHTING)", [] { glEnable(GL_LIGHTING); }, GL_NO_ERROR},
        {"glHint(GL_POLYGON_SMOOTH_HINT, GL_FASTEST)", [] { glHint(GL_POLYGON_SMOOTH_HINT, GL_FASTEST); }, GL_NO_ERROR},
        {"glShadeModel(GL_FLAT)", [] { glShadeModel(GL_FLAT); }, GL_NO_ERROR},
        {"glViewport of nothing", [] { glViewport(-5, -5, 0, 0); }, GL_NO_ERROR},
        {"glGenTextures(0)", [] { glGenTextures(0, nullptr); }, GL_NO_ERROR},
        {"glVertex3f outside glBegin", [] { glVertex3f(0, 0, 0); }, GL_NO_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.call();
        EXPECT_EQ(Errors(), c.error == GL_NO_ERROR ? std::vector<GLenum>{} : std::vector<GLenum>{c.error});
    }
    // The first error waits; later ones are not recorded over it.
    glEnable(GL_TEXTURE_3D);
    glClear(0x1);
    glEnd();
    EXPECT_EQ(Errors(), std::vector<GLenum>{GL_INVALID_ENUM});
}

// WebGL keeps its own error flags (the browser's, for what the layer did not foresee):
// glGetError gives the layer's first, and WebGL's when the layer's is clear.
TEST_F(WebGlTest, WebGlsErrorsFollowTheLayersOwn) {
    Recorded().errors = {GL_OUT_OF_MEMORY, GL_INVALID_OPERATION};
    glClear(0x1);
    EXPECT_EQ(Errors(), (std::vector<GLenum>{GL_INVALID_VALUE, GL_OUT_OF_MEMORY, GL_INVALID_OPERATION}));
    EXPECT_EQ(Recorded().log.back(), "error");
}

// The shader pair's link is asked at the context's first draw and never again. When it did not
// link, no draw reaches WebGL and each records GL_INVALID_OPERATION, as WebGL would.
TEST_F(WebGlTest, TheShaderPairsLinkIsAskedOnceAtTheFirstDraw) {
    const auto asked = [] { return Called("program_linked"); };
    glBegin(GL_TRIANGLES);
    glEnd();
    EXPECT_EQ(asked(), 0);
    for (int draw = 0; draw < 3; ++draw) DrawQuad();
    EXPECT_EQ(asked(), 1);
    EXPECT_EQ(Recorded().draws.size(), 3u);
    EXPECT_EQ(Errors(), std::vector<GLenum>{});

    webgl::Context* failing = webgl::CreateContext({true, true, false});
    webgl::MakeCurrent(failing);
    Recorded().linked = false;
    for (int draw = 0; draw < 3; ++draw) {
        EXPECT_EQ(DrawQuad(), -1);
        EXPECT_EQ(Errors(), std::vector<GLenum>{GL_INVALID_OPERATION});
    }
    EXPECT_EQ(asked(), 2);
    EXPECT_EQ(Recorded().draws.size(), 3u);
    webgl::DeleteContext(failing);
    webgl::MakeCurrent(context);
}

// Without a current context every call does nothing, and nothing reaches WebGL.
TEST_F(WebGlTest, WithoutAContextNothingHappens) {
    webgl::MakeCurrent(nullptr);
    EXPECT_EQ(Recorded().bound, 0);
    const std::size_t calls = Recorded().log.size();
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 3);
    Image(0, GL_RGB, 2, 2);
    glMatrixMode(GL_COLOR);
    glLoadIdentity();
    glTranslatef(1, 1, 1);
    glRotatef(1, 1, 0, 0);
    gluPerspective(45, 1, 1, 2);
    glViewport(0, 0, 1, 1);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDepthFunc(GL_LESS);
    glEnable(GL_DEPTH_TEST);
    glHint(GL_FOG_HINT, GL_NICEST);
    glShadeModel(GL_FLAT);
    DrawQuad();
    glEnd();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(name, 0u);
    EXPECT_EQ(Recorded().log.size(), calls);
}

// Contexts: none when the browser gives none; each keeps its own state; the current one,
// deleted, is current no more.
TEST_F(WebGlTest, EachContextKeepsItsOwnState) {
    Recorded().givesContexts = false;
    EXPECT_EQ(webgl::CreateContext({true, false, false}), nullptr);
    Recorded().givesContexts = true;
    webgl::Context* other = webgl::CreateContext({true, false, false});
    ASSERT_NE(other, nullptr);

    glEnable(GL_TEXTURE_3D);
    GLuint first = 0;
    glGenTextures(1, &first);
    webgl::MakeCurrent(other);
    EXPECT_EQ(Recorded().bound, 2);
    EXPECT_EQ(Errors(), std::vector<GLenum>{});
    GLuint second = 0;
    glGenTextures(1, &second);
    EXPECT_EQ(second, first);
    DrawQuad();
    EXPECT_EQ(Recorded().draws.back().context, 2);
    webgl::DeleteContext(other);
    EXPECT_EQ(Recorded().bound, 0);
    EXPECT_EQ(Recorded().log.back(), "delete");
    // Current no more: calls do nothing, and read nothing of the deleted context.
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(Recorded().log.back(), "delete");

    webgl::MakeCurrent(context);
    EXPECT_EQ(Errors(), std::vector<GLenum>{GL_INVALID_ENUM});
    DrawQuad();
    EXPECT_EQ(Recorded().draws.back().context, 1);
}

// What reaches WebGL of the raster state: WebGL's own capabilities (the others recorded only),
// the buffers it has, and colours clamped as GLclampf is.
TEST_F(WebGlTest, RasterStateReachesWebGlAsItTakesIt) {
    for (const GLenum capability : std::vector<GLenum>{GL_DEPTH_TEST, GL_CULL_FACE, GL_BLEND, GL_DITHER, GL_TEXTURE_2D, GL_LIGHTING,
                                    GL_FOG, GL_SCISSOR_TEST}) {
        glEnable(capability);
    }
    const std::vector<std::array<int, 2>> expected = {{GL_DEPTH_TEST, 1}, {GL_CULL_FACE, 1}, {GL_BLEND, 1}, {GL_DITHER, 1}};
    EXPECT_EQ(Recorded().capabilities, expected);
    glClear(GL_ACCUM_BUFFER_BIT);
    glClear(GL_COLOR_BUFFER_BIT | GL_ACCUM_BUFFER_BIT);
    glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    EXPECT_EQ(Recorded().clears, (std::vector<int>{GL_COLOR_BUFFER_BIT, GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT}));
    glClearColor(-1.0f, 0.25f, 2.0f, 1.0f);
    EXPECT_EQ(Recorded().clearColour, (std::array<float, 4>{0.0f, 0.25f, 1.0f, 1.0f}));
    EXPECT_EQ(Errors(), std::vector<GLenum>{});
}

}  // namespace
