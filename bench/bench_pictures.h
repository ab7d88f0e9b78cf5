// The benchmarks' pictures: 4096 x 4096 smooth gradients with noise, so that nothing
// compresses into a single colour, the same in every run.
#pragma once

#include "bmp/bmp_writer.h"

constexpr int kBenchSide = 4096;

// 24-bit (3) or 32-bit (4) direct colour.
Bytes MakeDirect(unsigned bytesPerPixel);
// 8-bit indexes through a 256-colour table.
Bytes MakePaletted8();
// 1-bit ordered dithering of a gradient.
Bytes MakeOneBit();
// Run-length encoded 8-bit indexes: runs with now and then a literal stretch.
Bytes MakeRle8();
