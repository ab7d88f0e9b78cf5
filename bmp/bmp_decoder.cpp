/*
 * Turns bitmap bytes in memory into a heap-allocated RgbImage, or into a refusal that allocates
 * nothing for the caller to free. Both decoding entry points share one path: the header is checked
 * into a layout, the image and its pixel block are allocated, then the rows are converted. They
 * differ only in whether a release callback goes along.
 */
#include "bmp/bmp_decoder.h"

#include <cstdlib>

#include "bmp/bmp_bands.h"
#include "bmp/bmp_header.h"
#include "bmp/bmp_pixels.h"
#include "bmp/pixel_block.h"

namespace {

// Run-length pictures start black, because their runs may leave pixels untouched; the others
// are written in full, so the buffer is not cleared first.
std::uint8_t* AllocatePixels(std::size_t bytes, BmpEncoding encoding) {
    return AllocatePixelBlock(bytes, IsRunLength(encoding));
}

BmpDecodeResult Decode(const std::uint8_t* data, std::size_t size, const BmpInputRelease* release) {
    BmpLayout layout;
    const BmpReason refused = ReadBmpLayout(data, size, layout);
    if (refused != BmpReason::None) {
        return BmpRefusal(refused);
    }
    // ReadBmpLayout has proven that this product fits in 31 bits.
    const std::size_t pixelBytes =
        static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(layout.height) * 3;
    auto* image = static_cast<RgbImage*>(std::malloc(sizeof(RgbImage)));
    std::uint8_t* pixels = AllocatePixels(pixelBytes, layout.encoding);
    // One test covers both allocations: free accepts null, so whichever block was obtained is
    // given back.
    if (image == nullptr || pixels == nullptr) {
        std::free(pixels);
        std::free(image);
        return BmpRefusal(BmpReason::NoMemory);
    }
    ConvertBmpPixelsInBands(layout, pixels, release);
    *image = RgbImage{layout.width, layout.height, pixels};
    return BmpDecodeResult{image, BmpFailure::None, BmpReason::None};
}

}  // namespace

BmpDecodeResult DecodeBmp(const std::uint8_t* data, std::size_t size) {
    return Decode(data, size, nullptr);
}

BmpDecodeResult DecodeBmpReleasingInput(const std::uint8_t* data, std::size_t size, const BmpInputRelease& release) {
    return Decode(data, size, &release);
}

std::string BmpFailureMessage(BmpFailure failure, const char* path) {
    // A value outside the enum would index past the table below.
    if (!IsBmpFailureKind(failure)) {
        return {};
    }
    std::string message = kBmpFailures[static_cast<std::size_t>(failure)].text;
    const std::size_t slot = message.find("%s");
    if (slot != std::string::npos) {
        // Only the first %s is replaced, so one inside the path stays as it is; a null path leaves
        // the slot empty.
        message.replace(slot, 2, path != nullptr ? path : "");
    }
    return message;
}

void FreeRgbImage(RgbImage* image) {
    if (image == nullptr) {
        return;
    }
    // The pixels go first, because their pointer is stored in the image block.
    std::free(image->pixels);
    std::free(image);
}
