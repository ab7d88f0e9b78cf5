/*
 * Decodes one input three times, once with the reference and twice with the real decoder, and
 * turns the first disagreement into a line of text. Each real result must first pass the promise
 * check, since the comparison relies on a result without failure having a picture. An empty text
 * means agreement all the way up to the report. The vector switch is global to the decoder, so the
 * order of the calls decides which run is which.
 */
#include "tests/support/bmp_oracle.h"

#include <cstring>
#include <sstream>

#include "bmp/bmp_simd.h"
#include "tests/support/bmp_reference.h"

namespace {

// Whether a block this large can be had depends on the moment, not on the input: when one side
// gets a picture of at least this size and the other runs out of memory, both are right.
constexpr std::size_t kAllocationMayFailFrom = std::size_t{1} << 20;

// Widening before multiplying keeps the product out of 32-bit signed arithmetic, which 30000 x
// 30000 x 3 would overflow.
std::size_t PictureBytes(std::int32_t width, std::int32_t height) {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
}

// Excuses a mismatch only when one side ran out of memory and the other succeeded: a 592 x 592
// picture (1,051,392 bytes) qualifies, a 591 x 591 one (1,047,843) does not.
bool MemoryDiffers(BmpFailure a, BmpFailure b, std::size_t bytes) {
    const bool oneRanOut = (a == BmpFailure::OutOfMemory && b == BmpFailure::None) ||
                           (a == BmpFailure::None && b == BmpFailure::OutOfMemory);
    return oneRanOut && bytes >= kAllocationMayFailFrom;
}

// Empty if `result` equals `reference`; otherwise what differs first.
std::string Difference(const BmpDecodeResult& result, const ReferencePicture& reference) {
    std::ostringstream out;
    if (result.failure != reference.failure) {
        // The size comes from whichever side has a picture.
        const std::size_t bytes = result.image != nullptr ? PictureBytes(result.image->width, result.image->height)
                                                          : reference.Bytes();
        if (MemoryDiffers(result.failure, reference.failure, bytes)) {
            return {};
        }
        out << BmpFailureName(result.failure) << ", reference " << BmpFailureName(reference.failure);
        return out.str();
    }
    // Both sides failed alike, so there are no pixels to compare.
    if (result.image == nullptr) {
        return {};
    }
    const RgbImage& image = *result.image;
    if (image.width != reference.width || image.height != reference.height) {
        out << image.width << 'x' << image.height << ", reference " << reference.width << 'x' << reference.height;
        return out.str();
    }
    const std::size_t bytes = reference.Bytes();
    if (std::memcmp(image.pixels, reference.rgb.get(), bytes) == 0) {
        return {};
    }
    // Needs no bound, because memcmp has just found a differing byte.
    std::size_t i = 0;
    while (image.pixels[i] == reference.rgb[i]) {
        ++i;
    }
    // With width 3, byte 16 is pixel 5, printed as (2, 1 from the bottom) channel 1, green.
    const std::size_t pixel = i / 3;
    const auto width = static_cast<std::size_t>(image.width);
    out << "pixel (" << pixel % width << ", " << pixel / width << " from the bottom) channel " << i % 3 << ": "
        << unsigned{image.pixels[i]} << ", reference " << unsigned{reference.rgb[i]};
    return out.str();
}

}  // namespace

bool KeepsDecodePromise(const BmpDecodeResult& result) {
    // The kind is the reason's: the user's message and the explanation cannot disagree.
    if (!IsBmpFailureKind(result.failure) || BmpReasonKind(result.reason) != result.failure) {
        return false;
    }
    if (result.image == nullptr) {
        return result.failure != BmpFailure::None;
    }
    return result.failure == BmpFailure::None && result.image->width > 0 && result.image->height > 0 &&
           result.image->pixels != nullptr;
}

OracleReport CheckAgainstReference(const std::uint8_t* data, std::size_t size) {
    const ReferencePicture reference = ReferenceDecodeBmp(data, size);

    SetBmpSimdEnabled(false);
    const BmpDecodeResult plain = DecodeBmp(data, size);
    SetBmpSimdEnabled(true);
    // Frees the plain picture on return; `plain` still points to it for the comparison below.
    const OwnedRgbImage plainImage(plain.image);
    const BmpDecodeResult fast = DecodeBmp(data, size);

    OracleReport report;
    report.failure = fast.failure;
    // The report owns this picture from here on, and `fast` stays usable while the report lives.
    report.image.reset(fast.image);
    std::string problem;
    if (!KeepsDecodePromise(fast) || !KeepsDecodePromise(plain)) {
        problem = "broken promise: " + std::string(BmpFailureName(fast.failure)) +
                  (fast.image != nullptr ? " with" : " without") + " a picture";
    } else if (std::string fastDiff = Difference(fast, reference); !fastDiff.empty()) {
        problem = "vector paths on: " + fastDiff;
    } else if (std::string plainDiff = Difference(plain, reference); !plainDiff.empty()) {
        problem = "vector paths off: " + plainDiff;
    }
    report.problem = problem;
    return report;
}
