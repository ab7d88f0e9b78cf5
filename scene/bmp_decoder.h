// Decodes a Windows bitmap held in memory into an RgbImage. No I/O and no messages here:
// the caller reads the bytes and decides how to report a failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "scene/rgb_image.h"

// Why a picture could not be had: the one list of failure kinds, each with its name (for test
// output and tools) and the exact text the user is shown. Everything else that names or words
// a failure is generated from it. In a text, %s stands for the file's path.
#define HELVANE_BMP_FAILURES(X)                                                                      \
    X(None, "")                                                                                      \
    /* the file could not be read, or it is empty */                                                 \
    X(CannotOpen, "Failed to open DIB file %s.\n")                                                   \
    /* the information header is neither the 12- nor the 40-byte one */                             \
    X(UnknownFormat, "Unknown DIB file format.")                                                     \
    /* the header or the data cannot be turned into 24-bit colour */                                 \
    X(ConversionError, "Image file conversion error.")                                               \
    /* the picture is too large to hold */                                                           \
    X(OutOfMemory, "Out of memory.")

enum class BmpFailure {
#define HELVANE_BMP_FAILURE_KIND(kind, text) kind,
    HELVANE_BMP_FAILURES(HELVANE_BMP_FAILURE_KIND)
#undef HELVANE_BMP_FAILURE_KIND
};

struct BmpFailureInfo {
    const char* name;
    const char* text;
};

// Every kind, indexed by the enum's value, None first.
inline constexpr BmpFailureInfo kBmpFailures[] = {
#define HELVANE_BMP_FAILURE_INFO(kind, text) {#kind, text},
    HELVANE_BMP_FAILURES(HELVANE_BMP_FAILURE_INFO)
#undef HELVANE_BMP_FAILURE_INFO
};

// True for the kinds in the list, so a value that is none of them can be caught.
constexpr bool IsBmpFailureKind(BmpFailure failure) {
    return static_cast<std::size_t>(failure) < std::size(kBmpFailures);
}

// "None", "CannotOpen", ...; "?" for a value outside the list.
constexpr const char* BmpFailureName(BmpFailure failure) {
    return IsBmpFailureKind(failure) ? kBmpFailures[static_cast<std::size_t>(failure)].name : "?";
}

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

// The exact text the user is shown for a failure, with `path` in place of %s (as data: the path
// is never read as a format). Empty for None.
std::string BmpFailureMessage(BmpFailure failure, const char* path);
