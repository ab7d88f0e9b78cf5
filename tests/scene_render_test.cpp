// The scene drawn for real: a GL context from the platform, frames read back pixel by pixel.
#include <cmath>
#include <numbers>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scene/logo_cube.h"
#include "scene/texture.h"
#include "tools/frames/frame_window.h"
#include "bmp/bmp_writer.h"

#ifndef HELVANE_LOGO_PATH
#error "HELVANE_LOGO_PATH must name assets/logo.bmp"
#endif

namespace {

constexpr int kSize = 256;
constexpr int kTolerance = 12;  // software rasterisers differ a little in filtering

// Where the front face lands at angle 0: the cube's front (z = +1) is 4 units from the eye,
// the face is 2 units wide and the vertical field of view is 45 degrees.
double FaceEdgeFromCentre() { return kSize / 2.0 / (4.0 * std::tan(22.5 * std::numbers::pi / 180.0)); }

// The screen pixel showing texture coordinate (s, t) on the upright front face.
void FrontFacePixel(double s, double t, int& x, int& y) {
    const double half = FaceEdgeFromCentre();
    x = static_cast<int>(std::lround(kSize / 2.0 + (2.0 * s - 1.0) * half));
    y = static_cast<int>(std::lround(kSize / 2.0 + (2.0 * t - 1.0) * half));
}

bool Near(Pixel actual, Pixel expected) {
    return std::abs(actual.r - expected.r) <= kTolerance && std::abs(actual.g - expected.g) <= kTolerance &&
           std::abs(actual.b - expected.b) <= kTolerance;
}

std::string Describe(Pixel p) {
    char text[48];
    std::snprintf(text, sizeof text, "(%d, %d, %d)", p.r, p.g, p.b);
    return text;
}

// Draws one frame of the program with all angles at 0, without presenting it, and reads it back.
std::vector<std::uint8_t> DrawUprightFrame(const FrameWindow& window) {
    angleX = angleY = angleZ = 0.0f;
    const HDC present = presentContext;
    presentContext = nullptr;  // the swap fails quietly, leaving the frame in the back buffer
    RenderFrame();
    presentContext = present;
    return window.ReadBackBuffer();
}

class SceneRender : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(window.IsCurrent()) << "no OpenGL context";
        window.UseProgramState();
    }
    FrameWindow window{kSize, kSize};
};

// Writes a tiny 24-bit bitmap of the given size: pixel (x, y) (y from the bottom) has colour
// (40 * x + 10, 50 * y + 5, 200 - 30 * x).
std::string WriteSmallBitmap(int width, int height) {
    BitmapRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    std::vector<Bytes> rows;
    for (int y = 0; y < height; ++y) {
        Bytes row;
        for (int x = 0; x < width; ++x) {
            row.insert(row.end(), {static_cast<std::uint8_t>(200 - 30 * x), static_cast<std::uint8_t>(50 * y + 5),
                                   static_cast<std::uint8_t>(40 * x + 10)});
        }
        rows.push_back(row);
    }
    recipe.pixels = PadRows(rows);
    char path[64];
    std::snprintf(path, sizeof path, "small_%dx%d.bmp", width, height);
    EXPECT_TRUE(WriteBytesToFile(path, BuildBitmap(recipe))) << path;
    return path;
}

}  // namespace

// Runs first, while the logo texture is still unloaded.
TEST_F(SceneRender, WithoutTextureTheCubeIsPlainWhite) {
    Texture never;
    never.Bind();
    EXPECT_EQ(never.Name(), 0u);
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);

    ASSERT_EQ(logoTexture.Name(), 0u);
    const std::vector<std::uint8_t> frame = DrawUprightFrame(window);
    int x = 0, y = 0;
    for (const double at : {0.1, 0.5, 0.9}) {
        FrontFacePixel(at, at, x, y);
        EXPECT_TRUE(Near(PixelAt(frame, kSize, x, y), {255, 255, 255})) << Describe(PixelAt(frame, kSize, x, y));
    }
    EXPECT_TRUE(Near(PixelAt(frame, kSize, 5, 5), {0, 0, 0}));
}

TEST_F(SceneRender, MissingFileLoadsNothingAndSaysNothing) {
    Texture texture;
    EXPECT_FALSE(texture.Load("no_such_logo.bmp"));
    EXPECT_EQ(texture.Name(), 0u);
    EXPECT_FALSE(texture.Load(nullptr));
    EXPECT_EQ(OpenBitmap(nullptr), nullptr);
}

TEST_F(SceneRender, FirstFrameShowsTheLogoUprightInItsColours) {
    ASSERT_TRUE(logoTexture.Load(HELVANE_LOGO_PATH));
    ASSERT_NE(logoTexture.Name(), 0u);
    const std::vector<std::uint8_t> frame = DrawUprightFrame(window);

    // The logo's quadrants: red top left, yellow top right, blue bottom left, green bottom right
    // (darkened a little towards the corners), a navy disc in the middle.
    struct Probe {
        double s, t;
        Pixel expected;
        const char* what;
    };
    const Probe probes[] = {
        {0.12, 0.88, {180, 30, 33}, "red, top left"},     {0.88, 0.88, {205, 161, 16}, "yellow, top right"},
        {0.12, 0.12, {23, 69, 184}, "blue, bottom left"}, {0.88, 0.12, {20, 138, 66}, "green, bottom right"},
        {0.5, 0.68, {18, 24, 64}, "navy, above the H's bar"},
    };
    bool allNear = true;
    for (const Probe& probe : probes) {
        int x = 0, y = 0;
        FrontFacePixel(probe.s, probe.t, x, y);
        const Pixel seen = PixelAt(frame, kSize, x, y);
        const bool matches = std::abs(seen.r - probe.expected.r) <= 30 && std::abs(seen.g - probe.expected.g) <= 30 &&
                          std::abs(seen.b - probe.expected.b) <= 30;
        EXPECT_TRUE(matches) << probe.what << " at (" << x << ", " << y << "): seen " << Describe(seen)
                          << ", expected " << Describe(probe.expected);
        allNear = allNear && matches;
    }
    // Beyond the face the clear colour shows.
    EXPECT_TRUE(Near(PixelAt(frame, kSize, 10, 10), {0, 0, 0}));
    EXPECT_TRUE(Near(PixelAt(frame, kSize, kSize - 10, kSize - 10), {0, 0, 0}));
    if (!allNear) {
        SavePpm("first_frame_TestOutput.ppm", frame, kSize, kSize);
    }
}

TEST_F(SceneRender, DrawsWithTheAnglesInXYZOrderAndAdvancesAfterDrawing) {
    angleX = 100.0f;
    angleY = 20.0f;
    angleZ = 30.0f;
    const HDC present = presentContext;
    presentContext = nullptr;
    RenderFrame();
    presentContext = present;

    // The cube leaves its own transform on the modelview matrix: translate, then X, Y, Z.
    GLfloat drawn[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, drawn);
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -5.0f);
    glRotatef(100.0f, 1.0f, 0.0f, 0.0f);
    glRotatef(20.0f, 0.0f, 1.0f, 0.0f);
    glRotatef(30.0f, 0.0f, 0.0f, 1.0f);
    GLfloat expected[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, expected);
    glPopMatrix();
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(drawn[i], expected[i], 1e-5f) << "element " << i;
    }
    // After drawing: X on, Y on since X is past 100, Z still waiting for Y to pass 100.
    EXPECT_EQ(angleX, 100.5f);
    EXPECT_EQ(angleY, 20.5f);
    EXPECT_EQ(angleZ, 30.0f);
}

// Rows of 1- and 2-pixel-wide pictures are 3 and 6 bytes long: the upload must take them as
// they are packed, not padded to 4 bytes.
TEST_F(SceneRender, NarrowPicturesUploadTightlyPackedRows) {
    for (const int width : {1, 2, 3}) {
        const int height = 3;
        Texture texture;
        ASSERT_TRUE(texture.Load(WriteSmallBitmap(width, height).c_str()));
        GLint boundName = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundName);
        EXPECT_EQ(static_cast<GLuint>(boundName), texture.Name()) << "the new texture stays bound";

        std::vector<std::uint8_t> texels(static_cast<std::size_t>(width * height * 3) + 16, 0xAB);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const Pixel seen = PixelAt(texels, width, x, y);
                EXPECT_EQ(seen.r, 40 * x + 10) << width << " wide, pixel " << x << "," << y;
                EXPECT_EQ(seen.g, 50 * y + 5) << width << " wide, pixel " << x << "," << y;
                EXPECT_EQ(seen.b, 200 - 30 * x) << width << " wide, pixel " << x << "," << y;
            }
        }
        EXPECT_EQ(texels[static_cast<std::size_t>(width * height * 3)], 0xAB) << "nothing beyond the picture";
    }
}
