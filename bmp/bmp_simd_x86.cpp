// The decoder's vector paths on x86: SSSE3 byte shuffles for 24- and 32-bit rows. The 32-bit
// Windows build cannot assume SSSE3, so these functions alone are compiled for it and chosen at
// run time from cpuid.
#include "bmp/bmp_simd.h"

#include <atomic>

#include <cpuid.h>
#include <tmmintrin.h>

namespace {

bool CpuHasSsse3() {
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_SSSE3) != 0;
}

std::atomic<bool> simdEnabled{true};

bool UseSsse3() {
    return simdEnabled.load(std::memory_order_relaxed) && BmpSimdAvailable();
}

// Each step stores 16 bytes, some of which belong to the next pixels and are rewritten by the
// next step or the caller's plain loop, so a step is only taken while 16 bytes of the row remain.
__attribute__((target("ssse3"))) std::size_t Shuffle24(const std::uint8_t* src, std::uint8_t* dst,
                                                       std::size_t width) {
    // Five pixels per step; the 16th byte is a spare.
    const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
    std::size_t x = 0;
    for (; x + 6 <= width; x += 5) {
        const __m128i bgr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 3 * x), _mm_shuffle_epi8(bgr, order));
    }
    return x;
}

__attribute__((target("ssse3"))) std::size_t Shuffle32(const std::uint8_t* src, std::uint8_t* dst,
                                                       std::size_t width) {
    // Four pixels in, 12 bytes out; the last four bytes are spares.
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    std::size_t x = 0;
    for (; x + 6 <= width; x += 4) {
        const __m128i bgrx = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 3 * x), _mm_shuffle_epi8(bgrx, order));
    }
    return x;
}

}  // namespace

bool BmpSimdAvailable() {
    static const bool has = CpuHasSsse3();
    return has;
}

void SetBmpSimdEnabled(bool enabled) {
    simdEnabled.store(enabled, std::memory_order_relaxed);
}

std::size_t SwapBgr24Simd(const std::uint8_t* src, std::uint8_t* dst, std::size_t width) {
    return UseSsse3() ? Shuffle24(src, dst, width) : 0;
}

std::size_t SwapBgrx32Simd(const std::uint8_t* src, std::uint8_t* dst, std::size_t width) {
    return UseSsse3() ? Shuffle32(src, dst, width) : 0;
}
