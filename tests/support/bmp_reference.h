// A plain reference decoder for Windows bitmaps, kept for the tests and the fuzzer to check the
// real decoder against, byte for byte. It is written for obviousness, not speed: one pixel at a
// time, no tables, no vector code, nothing shared with the real decoder but the failure kinds.
// Its contract is the program's decoder's:
//   - input: a "BM" file (information header at 14, pixels at the offset in bytes 10..13) or a
//     bare bitmap (header at 0, colour table after it, pixels after the table);
//   - headers of 12 or 40 bytes only (others: UnknownFormat); 1, 4, 8 (plain, RLE8, RLE4), 16,
//     24 and 32 bits per pixel; bit-field masks for 16 and 32; top-down pictures refused;
//   - output: width * height * 3 bytes, red, green, blue, bottom row first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "bmp/bmp_decoder.h"

struct FreeDeleter {
    void operator()(std::uint8_t* block) const { std::free(block); }
};

struct ReferencePicture {
    BmpFailure failure = BmpFailure::None;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::unique_ptr<std::uint8_t[], FreeDeleter> rgb;  // width * height * 3 bytes on success

    std::size_t Bytes() const {
        return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
    }
};

ReferencePicture ReferenceDecodeBmp(const std::uint8_t* data, std::size_t size);
