// Decodes a Windows bitmap held in memory into an RgbImage. No I/O and no messages here:
// the caller reads the bytes and decides how to report a failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "scene/rgb_image.h"

// Why a picture could not be had. Each kind has one message for the user (BmpFailureMessage).
enum class BmpFailure {
    None,
    CannotOpen,       // the file could not be read, or it is empty
    UnknownFormat,    // the information header is neither the 12- nor the 40-byte one
    ConversionError,  // the header or the data cannot be turned into 24-bit colour
    OutOfMemory,      // the picture is too large to hold
};

struct BmpDecodeResult {
    RgbImage* image;  // owned by the caller (FreeRgbImage); null on failure
    BmpFailure failure;
};

// Accepts "BM" files and bare device-independent bitmaps.
BmpDecodeResult DecodeBmp(const std::uint8_t* data, std::size_t size);

// Told during a conversion that the input before `end` will not be read again, so that a
// caller reading a mapped file can let those pages go. Calls come front to back, with `end`
// never past the input.
struct BmpInputRelease {
    void (*release)(const std::uint8_t* end, void* context);
    void* context;
};

// DecodeBmp, telling `release` as the conversion leaves the input behind.
BmpDecodeResult DecodeBmpReleasingInput(const std::uint8_t* data, std::size_t size, const BmpInputRelease& release);

// The exact text the user is shown for a failure; `path` fills the CannotOpen message.
std::string BmpFailureMessage(BmpFailure failure, const char* path);
