// Converting a picture in bands of rows, so that the input behind the conversion can be let go
// of as it goes: a mapped file then never has all its pages in memory beside the picture.
#pragma once

#include <cstdint>

#include "bmp/bmp_decoder.h"
#include "bmp/bmp_header.h"

// ConvertBmpPixels, band by band when `release` is given and the rows are stored uncompressed,
// telling it after each band how far the input was read. Run-length pictures are one stream
// and are converted whole.
void ConvertBmpPixelsInBands(const BmpLayout& layout, std::uint8_t* out, const BmpInputRelease* release);
