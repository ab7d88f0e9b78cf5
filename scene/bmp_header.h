// Reading and checking the headers of a Windows bitmap held in memory: everything the pixel
// conversion needs, proven to lie inside the input before a single pixel is touched.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scene/bmp_decoder.h"

enum class BmpEncoding {
    Indexed,     // 1, 4 or 8 bits per pixel through the colour table
    Rle8,        // run-length encoded 8-bit indexes
    Rle4,        // run-length encoded 4-bit indexes
    Direct16,    // 16 bits per pixel, channels given by masks (5-5-5 unless the file has masks)
    Direct24,    // blue, green, red
    Direct32,    // 32 bits per pixel, channels given by masks (blue, green, red, unused by default)
};

struct BmpLayout {
    std::int32_t width;
    std::int32_t height;
    unsigned bitsPerPixel;
    BmpEncoding encoding;
    std::uint32_t redMask;  // the three masks only matter for Direct16 and Direct32
    std::uint32_t greenMask;
    std::uint32_t blueMask;
    const std::uint8_t* colourTable;  // the entries present in the input, at most 256
    std::size_t colourCount;
    std::size_t colourEntrySize;  // 3 after the core header, 4 after the information header
    const std::uint8_t* bits;     // the pixel data, up to the end of the input
    std::size_t bitsSize;
    std::size_t rowStride;  // bytes per stored row, padding included (uncompressed encodings)
};

// Fills `layout` and returns BmpFailure::None, or says why the input cannot be decoded. On
// success the output picture fits in one heap block, and for uncompressed encodings `bits`
// holds every row the picture needs.
BmpFailure ReadBmpLayout(const std::uint8_t* data, std::size_t size, BmpLayout& layout);
