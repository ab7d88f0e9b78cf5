// The boxes the user sees, on the Linux layer with SDL's offscreen driver, which has no screen
// to show a box on and writes "caption: text" to stderr instead. Natively only: under wine a
// real box would wait for a click.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "platform_testing.h"
#include "scene/texture.h"
#include "shell/render_window.h"

namespace {

void WriteFile(const char* path, const std::string& bytes) {
    std::FILE* file = std::fopen(path, "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// Loads `path` into a fresh texture and returns what the user was shown.
std::string LoadAndCaptureBoxes(const char* path) {
    Texture texture;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(texture.Load(path));
    const std::string shown = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(texture.Name(), 0u);
    return shown;
}

}  // namespace

TEST(ErrorBoxes, PicturesThatExistButDoNotDecodeSayWhy) {
    struct Case {
        const char* path;
        std::string contents;
        std::string shown;
    };
    const Case cases[] = {
        {"empty.bmp", "", "Error: Failed to open DIB file empty.bmp.\n\n"},
        {"notes.bmp", "just some text, saved as a picture\n", "Error: Unknown DIB file format.\n"},
        {"v5header.bmp", std::string("BM") + std::string(12, '\0') + std::string("\x7c\0\0\0", 4) + std::string(120, '\0'),
         "Error: Unknown DIB file format.\n"},
        {"zero_width.bmp", std::string("\x28\0\0\0", 4) + std::string(36, '\0'), "Error: Image file conversion error.\n"},
        // The path is shown as it is, never read as a format.
        {"%s%n%d.bmp", "", "Error: Failed to open DIB file %s%n%d.bmp.\n\n"},
    };
    for (const Case& c : cases) {
        WriteFile(c.path, c.contents);
        EXPECT_EQ(LoadAndCaptureBoxes(c.path), c.shown) << c.path;
        std::remove(c.path);
    }
    // A missing file is not an error anyone is told about.
    EXPECT_EQ(LoadAndCaptureBoxes("missing.bmp"), "");
}

TEST(ErrorBoxes, RefusedDisplayModeIsReportedOnceAndThePopupIsStillMade) {
    ::testing::internal::CaptureStderr();
    mainWindow.Create("Helvane", 640, 480, true, nullptr, nullptr);
    const std::string shown = ::testing::internal::GetCapturedStderr();

    // The offscreen display offers no 640 x 480 mode.
    EXPECT_EQ(shown, "Error: Error couldnt change display mode\n");
    ASSERT_NE(RenderWindow::WindowHandle(), nullptr);
    RECT outer = {}, client = {};
    GetWindowRect(RenderWindow::WindowHandle(), &outer);
    GetClientRect(RenderWindow::WindowHandle(), &client);
    EXPECT_EQ(outer.right - outer.left, 640);
    EXPECT_EQ(outer.bottom - outer.top, 480);
    EXPECT_EQ(client.right - client.left, 640) << "a popup has no caption";
    EXPECT_EQ(client.bottom - client.top, 480);
    EXPECT_NE(RenderWindow::RenderContext(), nullptr);
}
