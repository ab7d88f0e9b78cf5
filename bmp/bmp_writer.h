// The one BMP writer of the tests and tools: the logo, the pictures the tests decode and the
// files the fault cases feed the program; also the page's converted pictures (page/explain.cpp). Every header field can be set to any value,
// including the broken ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

struct BitmapRecipe {
    std::uint32_t headerSize = 40;  // 12 writes the core header; other values write a 40-byte body
    std::int32_t width = 1;         // the core header stores the low 16 bits
    std::int32_t height = 1;
    std::uint16_t planes = 1;
    std::uint16_t bitCount = 24;
    std::uint32_t compression = 0;
    std::uint32_t coloursUsed = 0;
    std::vector<std::uint32_t> masks;  // written right after the header
    Bytes colourTable;                 // raw entries, blue first
    Bytes pixels;                      // raw pixel data, rows already padded
    bool fileHeader = true;            // "BM" and the 14-byte file header in front
    std::optional<std::uint32_t> pixelOffset;  // default: right after the colour table
};

Bytes BuildBitmap(const BitmapRecipe& recipe);

// Colour-table entries from 0xRRGGBB values: 4 bytes each, or 3 for the core header.
Bytes ColourEntries(const std::vector<std::uint32_t>& rgb, std::size_t entrySize = 4);

// Stored rows from unpadded ones: each row gets zero bytes up to a multiple of 4.
Bytes PadRows(const std::vector<Bytes>& rows);

// Little-endian 16- or 32-bit pixel values as bytes.
Bytes Words16(const std::vector<std::uint16_t>& values);
Bytes Words32(const std::vector<std::uint32_t>& values);

// Writes `bytes` to `path`, replacing it; false when that fails (errno tells why).
bool WriteBytesToFile(const char* path, const Bytes& bytes);
