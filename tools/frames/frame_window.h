// A real window with a current OpenGL context, for the programs that draw the cube's frames
// and read them back (loop_frames, and the rendering tests). It uses the same platform calls
// as the program (the real ones on Windows, our layer on Linux), with a borderless popup so
// that the client area is exactly the size asked for. With `alpha` its pixel format has an
// alpha buffer, which the program's clear leaves at 0 around the cube.
#pragma once

#include <cstdint>
#include <vector>

#include "platform.h"

class FrameWindow {
public:
    FrameWindow(int width, int height, bool alpha = false);
    ~FrameWindow();
    FrameWindow(const FrameWindow&) = delete;
    FrameWindow& operator=(const FrameWindow&) = delete;

    // Whether its context was made current at creation.
    bool IsCurrent() const { return current; }
    HDC DeviceContext() const { return dc; }
    int Width() const { return width; }
    int Height() const { return height; }
    // Bytes a pixel ReadBackBuffer gives: 3 (RGB), or 4 (RGBA) with an alpha buffer.
    int Channels() const { return alpha ? 4 : 3; }
    // The alpha buffer's bits as the context has it (0 without one).
    int AlphaBits() const;

    // The program's projection (SetSceneProjection) and the scene's fixed GL state; leaves
    // the modelview matrix current.
    void UseProgramState() const;

    // The back buffer, bottom row first, Channels() bytes a pixel.
    std::vector<std::uint8_t> ReadBackBuffer() const;

private:
    int width;
    int height;
    bool alpha;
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
// With channels 4 (RGBA) it writes a PAM (P7, TUPLTYPE RGB_ALPHA) instead.
void SavePpm(const char* path, const std::vector<std::uint8_t>& pixels, int width, int height, int channels = 3);
