// Processors without the decoder's vector paths: the plain loops convert every pixel.
#include "bmp/bmp_simd.h"

bool BmpSimdAvailable() {
    return false;
}

void SetBmpSimdEnabled(bool) {}

std::size_t SwapBgr24Simd(const std::uint8_t*, std::uint8_t*, std::size_t) {
    return 0;
}

std::size_t SwapBgrx32Simd(const std::uint8_t*, std::uint8_t*, std::size_t) {
    return 0;
}
