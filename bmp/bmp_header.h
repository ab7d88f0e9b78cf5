// Reading and checking the headers of a Windows bitmap held in memory: everything the pixel
// conversion needs, proven to lie inside the input before a single pixel is touched.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bmp/bmp_decoder.h"
#include "bmp/bmp_format.h"

// The largest decoded picture we try to allocate. The program is a 32-bit process, where no
// single block can be larger; the same limit on every build keeps the answer the same
// everywhere, and it keeps width * 3 and every row offset inside 32-bit arithmetic.
constexpr std::uint64_t kBmpMaxPixelBytes = 0x7fffffff;

enum class BmpEncoding {
    Indexed,     // 1, 4 or 8 bits per pixel through the colour table
    Rle8,        // run-length encoded 8-bit indexes
    Rle4,        // run-length encoded 4-bit indexes
    Direct16,    // 16 bits per pixel, channels given by masks (5-5-5 unless the file has masks)
    Direct24,    // blue, green, red
    Direct32,    // 32 bits per pixel, channels given by masks (blue, green, red, unused by default)
};

// Run-length pictures are read as a stream of runs: their size is not known from the header,
// and their runs may leave pixels untouched. Every other encoding has rows of a fixed stride.
constexpr bool IsRunLength(BmpEncoding encoding) {
    return encoding == BmpEncoding::Rle8 || encoding == BmpEncoding::Rle4;
}

struct BmpLayout {
    std::int32_t width;
    std::int32_t height;
    unsigned bitsPerPixel;
    BmpEncoding encoding;
    BmpMasks masks;  // only matter for Direct16 and Direct32
    const std::uint8_t* colourTable;  // the entries present in the input, at most 256
    std::size_t colourCount;
    std::size_t colourEntrySize;  // BmpColourEntrySize of the header
    const std::uint8_t* bits;     // the pixel data, up to the end of the input
    std::size_t bitsSize;
    std::size_t rowStride;  // bytes per stored row, padding included (uncompressed encodings)
};

// What the core or information header says, before any of it is trusted.
struct BmpHeaderFields {
    std::uint32_t headerSize;
    std::int64_t width;
    std::int64_t height;
    std::uint16_t planes;
    std::uint16_t bitCount;
    std::uint32_t compression;  // always kBmpCompressionNone after a core header
    std::uint32_t coloursUsed;
};

// `header` holds `headerSize` bytes, kBmpCoreHeaderSize or kBmpInfoHeaderSize.
BmpHeaderFields ReadBmpHeaderFields(const std::uint8_t* header, std::uint32_t headerSize);
// The bit depth and compression pairs we can turn into 24-bit colour; false for the rest.
bool ChooseBmpEncoding(const BmpHeaderFields& fields, BmpEncoding& encoding);
// The colour table's length as the header announces it (none for the direct depths).
std::uint64_t DeclaredBmpColourCount(const BmpHeaderFields& fields);

// An uncompressed picture's rows: each padded to 4 bytes, the last one need not be.
struct BmpRowBytes {
    std::uint64_t stride;
    std::uint64_t needed;  // the pixel data the whole picture needs
};
// width and height below 2^31, so nothing here can wrap 64 bits.
BmpRowBytes UncompressedBmpRowBytes(std::uint64_t width, std::uint64_t height, unsigned bitsPerPixel);

// Where the pixels start: the file header's offset, or for a bare bitmap right after the
// colour table the header announces. `tableStart` is where the colour table starts.
std::uint64_t BmpPixelOffset(const std::uint8_t* data, bool hasFileHeader, std::uint64_t tableStart,
                             const BmpHeaderFields& fields);

// Fills `layout` and returns BmpReason::None, or the check that refused the input. On
// success the output picture fits in one heap block, and for uncompressed encodings `bits`
// holds every row the picture needs.
BmpReason ReadBmpLayout(const std::uint8_t* data, std::size_t size, BmpLayout& layout);
