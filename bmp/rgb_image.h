// A decoded picture: 24-bit colour, bottom row first, rows tightly packed.
#pragma once

#include <cstdint>

struct RgbImage {
    std::int32_t width;    // pixels per row
    std::int32_t height;   // number of rows
    std::uint8_t* pixels;  // width * height * 3 bytes: R, G, B; the first row is the bottom one
};

// The record and its pixels are two blocks from the general heap (malloc). Releases the
// pixels first, then the record; null is allowed.
void FreeRgbImage(RgbImage* image);
