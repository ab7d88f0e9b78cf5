// Decodes a Windows bitmap held in memory into an RgbImage. No I/O and no messages here:
// the caller reads the bytes and decides how to report a failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "bmp/rgb_image.h"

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

// Which check refused a picture: each reason belongs to one kind above, which is what the user
// is shown. Tools that explain a refusal read the reason instead of working it out again.
#define HELVANE_BMP_REASONS(X)                                                                       \
    X(None, None)                                                                                    \
    /* the path names no file it may read: nothing, a folder, a pipe, a socket or a device, */       \
    /* or a file its reader may not open (the logo loader says nothing of it) */                     \
    X(NoFile, CannotOpen)                                                                            \
    /* a file that cannot be read (another process writes it), or whose size or mapping */           \
    /* could not be had */                                                                           \
    X(FileUnreadable, CannotOpen)                                                                    \
    /* a file of no bytes */                                                                         \
    X(FileEmpty, CannotOpen)                                                                         \
    /* the bytes: none given */                                                                      \
    X(NoBytes, CannotOpen)                                                                           \
    /* too short to hold the information header's size */                                            \
    X(NoHeaderSize, UnknownFormat)                                                                   \
    /* a header size other than 12 or 40 */                                                          \
    X(UnknownHeaderSize, UnknownFormat)                                                              \
    X(HeaderCutShort, ConversionError)                                                               \
    /* a negative height: rows stored top row first */                                               \
    X(TopDownRows, ConversionError)                                                                  \
    /* a width or a height of 0, or a negative width */                                              \
    X(NoPixels, ConversionError)                                                                     \
    X(PlanesNotOne, ConversionError)                                                                 \
    /* a bit depth and compression pair with no conversion to 24-bit colour */                       \
    X(UnsupportedEncoding, ConversionError)                                                          \
    X(MasksCutShort, ConversionError)                                                                \
    /* the pixel offset lies past the end of the input */                                            \
    X(PixelsPastEnd, ConversionError)                                                                \
    /* an uncompressed picture with fewer pixel bytes than its rows need */                          \
    X(PixelsCutShort, ConversionError)                                                               \
    /* more than kBmpMaxPixelBytes decoded */                                                        \
    X(PictureTooLarge, OutOfMemory)                                                                  \
    /* the file is larger than the address space, or no stretch of it is free to map it */           \
    X(FileTooLargeToMap, OutOfMemory)                                                                \
    /* the decoded picture's block could not be had */                                               \
    X(NoMemory, OutOfMemory)

enum class BmpReason {
#define HELVANE_BMP_REASON_ID(reason, kind) reason,
    HELVANE_BMP_REASONS(HELVANE_BMP_REASON_ID)
#undef HELVANE_BMP_REASON_ID
};

struct BmpReasonInfo {
    const char* name;
    BmpFailure kind;
};

// Every reason, indexed by the enum's value, None first.
inline constexpr BmpReasonInfo kBmpReasons[] = {
#define HELVANE_BMP_REASON_INFO(reason, kind) {#reason, BmpFailure::kind},
    HELVANE_BMP_REASONS(HELVANE_BMP_REASON_INFO)
#undef HELVANE_BMP_REASON_INFO
};

// The kind a reason belongs to; ConversionError for a value outside the list.
constexpr BmpFailure BmpReasonKind(BmpReason reason) {
    const auto index = static_cast<std::size_t>(reason);
    return index < std::size(kBmpReasons) ? kBmpReasons[index].kind : BmpFailure::ConversionError;
}

// "None", "FileEmpty", ...; "?" for a value outside the list.
constexpr const char* BmpReasonName(BmpReason reason) {
    const auto index = static_cast<std::size_t>(reason);
    return index < std::size(kBmpReasons) ? kBmpReasons[index].name : "?";
}

// True for the kinds in the list, so a value that is none of them can be caught.
constexpr bool IsBmpFailureKind(BmpFailure failure) {
    return static_cast<std::size_t>(failure) < std::size(kBmpFailures);
}

// "None", "CannotOpen", ...; "?" for a value outside the list.
constexpr const char* BmpFailureName(BmpFailure failure) {
    return IsBmpFailureKind(failure) ? kBmpFailures[static_cast<std::size_t>(failure)].name : "?";
}

struct BmpDecodeResult {
    RgbImage* image;     // owned by the caller (FreeRgbImage); null on failure
    BmpFailure failure;  // what the user is shown: the kind of `reason`
    BmpReason reason;    // which check refused the picture
};

// A refusal for `reason`, with its kind.
constexpr BmpDecodeResult BmpRefusal(BmpReason reason) {
    return BmpDecodeResult{nullptr, BmpReasonKind(reason), reason};
}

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
