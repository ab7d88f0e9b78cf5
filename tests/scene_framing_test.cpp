// How the cube is framed in the shapes its loop is saved in (4:3, square, vertical), drawn
// for real: the projection each client area gets, and where the cube lands in every frame of
// the loop, read back from a context with an alpha buffer (the clear leaves alpha 0, the cube
// is opaque, so its outline is exact whatever the logo's colours).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scene/logo_cube.h"
#include "tools/frames/frame_window.h"

namespace {

// cot(22.5 degrees): the scale of 45 degrees of view.
const double kScaleOf45 = 1.0 / std::tan(22.5 * std::numbers::pi / 180.0);

std::vector<GLfloat> ProjectionMatrix() {
    std::vector<GLfloat> matrix(16);
    glGetFloatv(GL_PROJECTION_MATRIX, matrix.data());
    return matrix;
}

struct Size {
    int width, height;
};

std::string Named(Size size) { return std::to_string(size.width) + "x" + std::to_string(size.height); }

// Where the cube is in a frame: the pixels with alpha above 0, inclusive, x from the left and
// y from the bottom; empty (right < left) when none is.
struct Box {
    int left, bottom, right, top;
    bool Empty() const { return right < left; }
};

Box CubeBox(const std::vector<std::uint8_t>& rgba, int width, int height) {
    Box box{width, height, -1, -1};
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    const std::vector<std::uint8_t> clear(rowBytes, 0);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = rgba.data() + static_cast<std::size_t>(y) * rowBytes;
        if (std::memcmp(row, clear.data(), rowBytes) == 0) {
            continue;  // all clear colour, alpha 0 throughout
        }
        int left = 0;
        while (left < width && row[left * 4 + 3] == 0) ++left;
        if (left == width) {
            continue;
        }
        int right = width - 1;
        while (row[right * 4 + 3] == 0) --right;
        box = {std::min(box.left, left), std::min(box.bottom, y), std::max(box.right, right), std::max(box.top, y)};
    }
    return box;
}

// Every frame of the loop drawn in a window of SIZE: each frame's box.
std::vector<Box> LoopBoxes(Size size) {
    FrameWindow window(size.width, size.height, true);
    EXPECT_TRUE(window.IsCurrent()) << "no OpenGL context at " << Named(size);
    EXPECT_GE(window.AlphaBits(), 8) << "no alpha buffer at " << Named(size);
    if (!window.IsCurrent()) {
        return {};
    }
    window.UseProgramState();
    const HDC present = presentContext;
    presentContext = nullptr;  // the swap fails quietly, leaving the frame in the back buffer
    std::vector<Box> boxes;
    SeekLogoCube(kLoopFirstFrame);
    for (long frame = 0; frame < kLoopFrames; ++frame) {
        RenderFrame();
        boxes.push_back(CubeBox(window.ReadBackBuffer(), size.width, size.height));
    }
    presentContext = present;
    return boxes;
}

}  // namespace

// At least as wide as tall: exactly the projection the program has always had, 45 degrees
// vertical, so its frames there are what they were, bit for bit.
TEST(SceneFraming, WideAndSquareAreasKeepFortyFiveDegreesVertical) {
    FrameWindow window(64, 64);
    ASSERT_TRUE(window.IsCurrent());
    for (const Size size : {Size{640, 480}, Size{1080, 1080}, Size{1920, 1080}, Size{300, 200}, Size{40000, 500},
                            Size{1, 1}}) {
        SetSceneProjection(size.width, size.height);
        const std::vector<GLfloat> seen = ProjectionMatrix();
        glLoadIdentity();
        gluPerspective(45.0, static_cast<double>(size.width) / size.height, static_cast<double>(0.1f), 100.0);
        const std::vector<GLfloat> always = ProjectionMatrix();
        EXPECT_EQ(std::memcmp(seen.data(), always.data(), sizeof(GLfloat) * 16), 0) << Named(size);
    }
}

// Taller than wide: 45 degrees across instead, the vertical field as wide as the height asks.
TEST(SceneFraming, TallAreasKeepFortyFiveDegreesAcross) {
    FrameWindow window(64, 64);
    ASSERT_TRUE(window.IsCurrent());
    for (const Size size : {Size{1080, 1920}, Size{480, 640}, Size{200, 201}, Size{1, 2}}) {
        SetSceneProjection(size.width, size.height);
        const std::vector<GLfloat> seen = ProjectionMatrix();
        const double aspect = static_cast<double>(size.width) / size.height;
        EXPECT_NEAR(seen[0], kScaleOf45, 1e-5) << "45 degrees across at " << Named(size);
        EXPECT_NEAR(seen[5], kScaleOf45 * aspect, 1e-5) << "the height's share of it at " << Named(size);
        EXPECT_EQ(seen[11], -1.0f) << Named(size);
    }
}

// The loop in each of its shapes: the cube reaches no edge of any frame (a pixel of margin at
// least on each side), and the vertical shape shows it as wide as the square of its width does.
TEST(SceneFraming, TheCubeStaysWholeInEveryFrameOfTheLoopInEachShape) {
    const Size shapes[] = {{640, 480}, {1080, 1080}, {1080, 1920}};
    std::vector<std::vector<Box>> loops;
    for (const Size size : shapes) {
        const std::vector<Box> boxes = LoopBoxes(size);
        ASSERT_EQ(boxes.size(), static_cast<std::size_t>(kLoopFrames)) << Named(size);
        Box all{size.width, size.height, -1, -1};
        for (std::size_t index = 0; index < boxes.size(); ++index) {
            const Box& box = boxes[index];
            const long frame = kLoopFirstFrame + static_cast<long>(index);
            ASSERT_FALSE(box.Empty()) << "no cube in frame " << frame << " at " << Named(size);
            EXPECT_TRUE(box.left > 0 && box.bottom > 0 && box.right < size.width - 1 && box.top < size.height - 1)
                << "frame " << frame << " at " << Named(size) << ": the cube spans x " << box.left << ".."
                << box.right << ", y " << box.bottom << ".." << box.top;
            all = {std::min(all.left, box.left), std::min(all.bottom, box.bottom), std::max(all.right, box.right),
                   std::max(all.top, box.top)};
        }
        std::printf("%s: over the loop the cube spans x %d..%d, y %d..%d (margins: left %d, right %d, bottom %d, "
                    "top %d)\n",
                    Named(size).c_str(), all.left, all.right, all.bottom, all.top, all.left, size.width - 1 - all.right,
                    all.bottom, size.height - 1 - all.top);
        loops.push_back(boxes);
    }
    // Square and vertical are both 1080 wide with 45 degrees across: the same columns, frame by
    // frame (within a pixel: the two matrices come from different arithmetic).
    const std::vector<Box>& square = loops[1];
    const std::vector<Box>& vertical = loops[2];
    for (std::size_t index = 0; index < square.size(); ++index) {
        const long frame = kLoopFirstFrame + static_cast<long>(index);
        EXPECT_LE(std::abs(square[index].left - vertical[index].left), 1) << "frame " << frame;
        EXPECT_LE(std::abs(square[index].right - vertical[index].right), 1) << "frame " << frame;
    }
}
