// What the page asks the program before it hands it a visitor's picture: does the program's own
// decoder take these bytes, and at what size. The page then passes the file on as it is or
// converts it; the rules stay in one place, the decoder.
#include "bmp/bmp_decoder.h"

#include <emscripten.h>

#include <cstddef>
#include <cstdint>

extern "C" EMSCRIPTEN_KEEPALIVE int helvane_bmp_accepts(const std::uint8_t* data, std::size_t size, int* width,
                                                        int* height) {
    const BmpDecodeResult result = DecodeBmp(data, size);
    if (result.image == nullptr) return 0;
    *width = result.image->width;
    *height = result.image->height;
    FreeRgbImage(result.image);
    return 1;
}
