// The pixel block where the system offers nothing cheaper than the general heap's own blocks.
#include "bmp/pixel_block.h"

#include <cstdlib>

std::uint8_t* AllocatePixelBlock(std::size_t bytes, bool zeroed) {
    return static_cast<std::uint8_t*>(zeroed ? std::calloc(bytes, 1) : std::malloc(bytes));
}
