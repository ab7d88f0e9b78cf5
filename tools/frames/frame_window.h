// A real window with a current OpenGL context, for the programs that draw the cube's frames
// and read them back (loop_frames, and the rendering tests). It uses the same platform calls
// as the program (the real ones on Windows, our layer on Linux), with a borderless popup so
// that the client area is exactly the size asked for.
#pragma once

#include <cstdint>
#include <vector>

#include "platform.h"

class FrameWindow {
public:
    FrameWindow(int width, int height);
    ~FrameWindow();
    FrameWindow(const FrameWindow&) = delete;
    FrameWindow& operator=(const FrameWindow&) = delete;

    // Whether its context was made current at creation.
    bool IsCurrent() const { return current; }
    HDC DeviceContext() const { return dc; }
    int Width() const { return width; }
    int Height() const { return height; }

    // The program's projection (SetSceneProjection) and the scene's fixed GL state; leaves
    // the modelview matrix current.
    void UseProgramState() const;

    // The back buffer, bottom row first, 3 bytes a pixel.
    std::vector<std::uint8_t> ReadBackBuffer() const;

private:
    int width;
    int height;
    HWND window = nullptr;
    HDC dc = nullptr;
    HGLRC context = nullptr;
    bool current = false;
};

struct Pixel {
    int r, g, b;
};

// The pixel at (x, y), y counted from the bottom as GL does.
Pixel PixelAt(const std::vector<std::uint8_t>& rgb, int width, int x, int y);

// Writes a binary PPM (top row first): a frame to compare, or to look at when a test fails.
void SavePpm(const char* path, const std::vector<std::uint8_t>& rgb, int width, int height);
