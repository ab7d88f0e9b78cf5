// The fixed parts of the Windows bitmap format, written once: what the decoder checks, what
// the explainer names and what the test and tool writer writes all read them from here.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t kBmpFileHeaderSize = 14;  // "BM", the file's size, two reserved words, the offset
constexpr std::size_t kBmpPixelOffsetField = 10;  // in the file header

// The information headers by their size, the first field of each. The program reads the first two.
constexpr std::uint32_t kBmpCoreHeaderSize = 12;
constexpr std::uint32_t kBmpInfoHeaderSize = 40;
constexpr std::uint32_t kBmpV4HeaderSize = 108;
constexpr std::uint32_t kBmpV5HeaderSize = 124;

// The information header's compression field.
enum : std::uint32_t {
    kBmpCompressionNone = 0,
    kBmpCompressionRle8 = 1,
    kBmpCompressionRle4 = 2,
    kBmpCompressionBitFields = 3,
    kBmpCompressionJpeg = 4,
    kBmpCompressionPng = 5,
    kBmpCompressionAlphaBitFields = 6,
};

constexpr std::size_t kBmpMaskBytes = 12;  // three colour masks after a bit-field header

// Red, green and blue masks of a 16- or 32-bit pixel.
struct BmpMasks {
    std::uint32_t red;
    std::uint32_t green;
    std::uint32_t blue;
};

// The masks of a picture whose header gives none: 5-5-5 (the top bit unused) for 16 bits,
// blue, green, red and an unused byte for 32.
constexpr BmpMasks kBmpDefaultMasks16{0x7c00, 0x03e0, 0x001f};
constexpr BmpMasks kBmpDefaultMasks32{0x00ff0000, 0x0000ff00, 0x000000ff};

// Bytes of a colour-table entry: blue, green, red after the core header, and a fourth,
// unused, after every later one.
constexpr std::size_t BmpColourEntrySize(std::uint32_t headerSize) {
    return headerSize == kBmpCoreHeaderSize ? 3 : 4;
}
