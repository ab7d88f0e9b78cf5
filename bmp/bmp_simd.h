// The decoder's vector fast paths, kept apart so that the shared conversion code has none of
// them: the build picks bmp_simd_x86.cpp on x86 processors and bmp_simd_none.cpp elsewhere.
// The pictures decoded are the same byte for byte whichever path runs.
#pragma once

#include <cstddef>
#include <cstdint>

// Whether this build has vector paths and this processor can run them.
bool BmpSimdAvailable();

// Lets the decoder use its vector paths where available (the default) or keeps it to the plain
// loops, so tests can decode the same input both ways on one machine. Not for use while another
// thread decodes.
void SetBmpSimdEnabled(bool enabled);

// Each converts the leading pixels of a row it can do with vector instructions and returns how
// many; the caller does the rest. They return 0 when the vector paths are unavailable or turned
// off. Neither reads or writes outside the row of `width` pixels.
std::size_t SwapBgr24Simd(const std::uint8_t* src, std::uint8_t* dst, std::size_t width);   // 3 bytes in
std::size_t SwapBgrx32Simd(const std::uint8_t* src, std::uint8_t* dst, std::size_t width);  // 4 bytes in
