// The heap block that holds a decoded picture's pixels: one malloc block, released with free,
// made as cheap to fill as the system allows.
#pragma once

#include <cstddef>
#include <cstdint>

// `bytes` bytes from the general heap, zero-filled when `zeroed`; null when they cannot be had.
std::uint8_t* AllocatePixelBlock(std::size_t bytes, bool zeroed);
