// Turning the checked pixel data of a bitmap into 24-bit rows.
#pragma once

#include <cstdint>

#include "bmp/bmp_header.h"

// Writes width * height * 3 bytes (R, G, B; bottom row first) to `out`. `layout` must come
// from a successful ReadBmpLayout. For the run-length encodings `out` must start zeroed:
// pixels the runs never reach stay black.
void ConvertBmpPixels(const BmpLayout& layout, std::uint8_t* out);
