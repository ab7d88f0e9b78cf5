#include "bmp/bmp_bands.h"

#include <algorithm>
#include <cstddef>

#include "bmp/bmp_pixels.h"

namespace {

// About this much input per band: large enough that the calls cost nothing beside the
// conversion, small enough to be a rounding error beside the picture.
constexpr std::size_t kBandInputBytes = std::size_t{1} << 20;

}  // namespace

void ConvertBmpPixelsInBands(const BmpLayout& layout, std::uint8_t* out, const BmpInputRelease* release) {
    if (release == nullptr || IsRunLength(layout.encoding) || layout.rowStride == 0) {
        ConvertBmpPixels(layout, out);
        return;
    }
    // Each stored row turns into one output row, independently of the others, so a band is
    // the same picture cut short: fewer rows, its bits starting at its first row.
    const auto height = static_cast<std::size_t>(layout.height);
    const std::size_t outRowBytes = static_cast<std::size_t>(layout.width) * 3;
    const std::size_t bandRows = std::max<std::size_t>(1, kBandInputBytes / layout.rowStride);
    for (std::size_t first = 0; first < height; first += bandRows) {
        const std::size_t rows = std::min(bandRows, height - first);
        BmpLayout band = layout;
        band.height = static_cast<std::int32_t>(rows);
        band.bits = layout.bits + first * layout.rowStride;
        band.bitsSize = layout.bitsSize - first * layout.rowStride;
        ConvertBmpPixels(band, out + first * outRowBytes);
        // The last row may end without its padding, at the end of the input.
        const std::size_t read = std::min(rows * layout.rowStride, band.bitsSize);
        release->release(band.bits + read, release->context);
    }
}
